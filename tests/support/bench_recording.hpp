#pragma once
// The long recordings the benchmarks read: one sample a second with every sign moving, and
// three event records after each sample.
#include <string>
#include <string_view>

namespace testsupport {

// The body of a recorder file of `samples` samples (at most 65,535), without its header.
std::string BenchBodyBytes(int samples);
// A body of `samples` samples (at most 65,535) whose signs wander as a patient's do, every real
// unrounded so that nearly every value is new, with an event record every 30 samples: the case
// where remembering texts cannot pay.
std::string PatientBodyBytes(int samples);
// The same behind a header: a whole recorder file.
std::string BenchRecorderBytes(int samples);
// A drug data file for it: Propofol and Isoflurane over the whole recording, `count` samples each.
std::string BenchDrugBytes(int seconds, int count);

// Puts the benchmark's files in memory where the machine has a memory file system, so that the
// figures are the program's work and not the disk's; a TMPDIR that is set already is kept (to
// measure a disk). Whether the files are in memory.
bool UseMemoryFiles();

// The floor the writers are measured against: `bytes` written to `path` through the same output
// file the tables go through (temporary file, rename).
void PlainWrite(const std::string& path, std::string_view bytes);

}  // namespace testsupport
