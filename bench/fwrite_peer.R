# rectool's CSVs against data.table's fwrite, the fastest CSV writer a user of R would pick, in
# one R process so that the rounds interleave: each round runs rectool's whole process (on every
# core, and pinned to one) and then fwrite's write step alone on the same table (15 threads, or
# every core there is, and one), all into a memory file system.
#   Rscript bench/fwrite_peer.R RECTOOL DIR [ROUNDS]
# DIR holds Recorder/RLONG.DAT and DLONG.DAT (make_bench_recording DIR). Prints min and median
# seconds of each and the ratios of the medians; whether fwrite's bytes equal rectool's is said,
# since fwrite writes a whole real without ".0" and a single with a double's digits.
suppressMessages(library(data.table))
args <- commandArgs(trailingOnly = TRUE)
rectool <- normalizePath(args[1])
dir <- normalizePath(args[2])
rounds <- if (length(args) > 2) as.integer(args[3]) else 7
out <- tempfile(tmpdir = if (dir.exists("/dev/shm")) "/dev/shm" else tempdir())
threads <- min(15L, parallel::detectCores())

# Sys.time has microseconds where proc.time has milliseconds, and a run here takes a few.
elapsed <- function(expr) {
  start <- Sys.time()
  force(expr)
  as.numeric(Sys.time() - start, units = "secs")
}

measure <- function(what, arguments) {
  csv <- paste0(out, "-", what, ".csv")
  run <- function(prefix) {
    status <- system2(prefix[1], c(prefix[-1], "--dir", dir, arguments, "-o", csv))
    if (status != 0) stop(what, ": rectool failed")
  }
  run(rectool)
  table <- fread(csv)
  rectool_bytes <- readBin(csv, "raw", file.size(csv))
  times <- list(rectool_all = c(), rectool_one = c(), fwrite_all = c(), fwrite_one = c())
  for (i in seq_len(rounds)) {
    times$rectool_all <- c(times$rectool_all, elapsed(run(rectool)))
    times$rectool_one <- c(times$rectool_one, elapsed(run(c("taskset", "-c", "0", rectool))))
    times$fwrite_all <- c(times$fwrite_all, elapsed(fwrite(table, csv, nThread = threads)))
    times$fwrite_one <- c(times$fwrite_one, elapsed(fwrite(table, csv, nThread = 1L)))
  }
  fwrite(table, csv, nThread = threads)
  same <- identical(readBin(csv, "raw", file.size(csv)), rectool_bytes)
  cat(sprintf("%s: %d rows, %d columns, %d bytes; fwrite's bytes %s rectool's\n", what,
              nrow(table), ncol(table), length(rectool_bytes), if (same) "equal" else "differ from"))
  for (name in names(times))
    cat(sprintf("  %-12s min %7.2f ms  median %7.2f ms\n", name, 1000 * min(times[[name]]),
                1000 * median(times[[name]])))
  cat(sprintf("  all cores: rectool / fwrite (%d threads) = %.2f\n", threads,
              median(times$rectool_all) / median(times$fwrite_all)))
  cat(sprintf("  one core:  rectool / fwrite (1 thread)   = %.2f\n",
              median(times$rectool_one) / median(times$fwrite_one)))
  unlink(csv)
}

measure("vitals", c("vitals", "RLONG.DAT", "--format", "csv"))
measure("isoflurane", c("drug", "RLONG.DAT", "isoflurane", "--format", "csv"))
