#!/usr/bin/env python3
"""rectool's batch commands under limits on the address space, as clusters and shared servers
set them, on a folder of many recordings and on several numbers of threads. Each run is sorted
into one of:

  same     exit 0, every output as in a run without a limit
  named    exit 1, every recording whose output is missing or differs named on standard error
  silent   an output missing or different with nothing said of it (exit 0, or exit 1 unnamed)
  hang     still running at the time limit, killed
  abort    ended by a signal, or an exit code other than 0 and 1

Usage: memory_sweep.py RECTOOL MAKE_SAMPLES WORKDIR [--runs N] [--limits MB,...]
       [--threads N,...] [--commands export,dataset,report] [--recordings N] [--parallel N]
"""
import argparse
import collections
import concurrent.futures
import os
import resource
import shutil
import subprocess
import sys


def make_folder(make_samples, work, count):
    """`count` recordings made by copying the samples as R00000.DAT ..., with their drug files."""
    folder = os.path.join(work, "m%d" % count)
    if os.path.isdir(os.path.join(folder, "Recorder")):
        return folder
    samples = os.path.join(work, "samples")
    subprocess.run([make_samples, samples], check=True, stdout=subprocess.DEVNULL)
    recorder = os.path.join(samples, "Recorder")
    # A recorder file R<name>.DAT and its drug data file D<name>.DAT.
    cases = sorted(n[1:] for n in os.listdir(recorder) if n.upper().startswith("R"))
    os.makedirs(os.path.join(folder, "Recorder"))
    for i in range(count):
        case = cases[i % len(cases)]
        for kind in "RD":
            if os.path.exists(os.path.join(recorder, kind + case)):
                shutil.copy(os.path.join(recorder, kind + case),
                            os.path.join(folder, "Recorder", "%s%05d.DAT" % (kind, i)))
    return folder


def command_line(command, out, threads):
    jobs = ["--jobs", str(threads)]
    if command == "export":
        return ["export", "--out", out] + jobs
    if command == "dataset":
        return ["dataset", "-o", out] + jobs
    if command == "report":
        return ["report", "--out", out] + jobs
    raise ValueError(command)


def outputs(command, out):
    """The outputs of a run by recording ("" for those of the whole run)."""
    found = collections.defaultdict(list)
    if command == "dataset":
        if os.path.isfile(out):
            with open(out, "rb") as f:
                lines = f.read().split(b"\n")
            found[""].append(lines[0])
            for line in lines[1:]:
                found[line.split(b",", 1)[0].decode("latin-1")].append(line)
        return found
    if not os.path.isdir(out):
        return found
    for base, _, files in os.walk(out):
        for name in files:
            path = os.path.join(base, name)
            rel = os.path.relpath(path, out)
            key = rel.split("/")[0].split(".")[0]
            key = "" if key == "index" else key
            with open(path, "rb") as f:
                found[key].append((rel, f.read()))
    return found


def differing(want, got):
    keys = set(want) | set(got)
    return {k for k in keys if sorted(want.get(k, [])) != sorted(got.get(k, []))}


def run_once(rectool, folder, command, out, threads, limit_mb, timeout):
    cores = sorted(os.sched_getaffinity(0))[:threads]

    def limit():
        if limit_mb:
            size = limit_mb << 20
            resource.setrlimit(resource.RLIMIT_AS, (size, size))
        os.sched_setaffinity(0, cores)

    try:
        done = subprocess.run([rectool, "--dir", folder] + command_line(command, out, threads),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              preexec_fn=limit, timeout=timeout)
    except subprocess.TimeoutExpired:
        return "hang", ""
    return done.returncode, done.stderr.decode("utf-8", "replace")


def classify(command, want, out, code, err):
    if code == "hang":
        return "hang"
    if code not in (0, 1):
        return "abort"
    diff = differing(want, outputs(command, out))
    if code == 0:
        return "same" if not diff else "silent"
    # An output failed as a whole names itself, and so every recording in it.
    if ("rectool: %s: " % out) in err:
        return "named"
    unnamed = [k for k in diff if k and k not in err]
    if "" in diff and len(diff) == 1:
        unnamed.append("")
    return "named" if not unnamed else "silent"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("rectool")
    parser.add_argument("make_samples")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--limits", default="10,18,30,42,60,100,150,300,500")
    parser.add_argument("--threads", default="1,2,5,15")
    parser.add_argument("--commands", default="export,dataset,report")
    parser.add_argument("--recordings", type=int, default=200)
    parser.add_argument("--parallel", type=int, default=4)
    parser.add_argument("--timeout", type=float, default=60)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    folder = make_folder(args.make_samples, work, args.recordings)
    threads_list = [int(t) for t in args.threads.split(",")]
    limits = [int(m) for m in args.limits.split(",")]
    tally = collections.defaultdict(collections.Counter)
    for command in args.commands.split(","):
        free = os.path.join(work, "%s-free" % command)
        code, err = run_once(args.rectool, folder, command, free, max(threads_list), 0,
                             args.timeout * 5)
        if code != 0:
            sys.exit("%s without a limit failed (%s):\n%s" % (command, code, err))
        want = outputs(command, free)
        jobs = [(limit, threads, run) for limit in limits for threads in threads_list
                for run in range(args.runs)]

        def one(job):
            limit, threads, run = job
            out = os.path.join(work, "%s-%d-%d-%d" % (command, limit, threads, run))
            code, err = run_once(args.rectool, folder, command, out, threads, limit,
                                 args.timeout)
            kind = classify(command, want, out, code, err)
            if kind in ("silent", "hang", "abort"):
                sys.stderr.write("%s %d MB %d threads run %d: %s (%s)\n%s\n" %
                                 (command, limit, threads, run, kind, code, err[-2000:]))
            if os.path.isdir(out):
                shutil.rmtree(out, ignore_errors=True)
            elif os.path.exists(out):
                os.remove(out)
            return limit, threads, kind

        with concurrent.futures.ThreadPoolExecutor(args.parallel) as pool:
            for limit, threads, kind in pool.map(one, jobs):
                tally[(command, limit)][kind] += 1
    kinds = ["same", "named", "silent", "hang", "abort"]
    print("%-8s %6s  " % ("command", "MB") + "  ".join("%6s" % k for k in kinds))
    for (command, limit), counts in sorted(tally.items()):
        print("%-8s %6d  " % (command, limit) + "  ".join("%6d" % counts[k] for k in kinds))
    total = collections.Counter()
    for counts in tally.values():
        total.update(counts)
    print("%-8s %6s  " % ("all", "") + "  ".join("%6d" % total[k] for k in kinds))
    return 1 if total["silent"] or total["hang"] or total["abort"] else 0


if __name__ == "__main__":
    sys.exit(main())
