#pragma once
// The names export gives each recording's files.
#include <string>
#include <vector>

namespace rectool {

// The stem of each recording's output files, for recorder files named `fileNames` (in any
// order), each distinct from every other even where the output folder's file system takes no
// account of case. A stem is the file's name without ".dat" (in any case), its case kept. Where
// two or more names give stems that are equal, or equal without regard to case (RCASE.DAT and
// RCASE.dat), each of them gets STEM~N instead: N counts from 1 in the byte order of their file
// names and passes over any stem that another recording already has. The result does not
// depend on the order of `fileNames`, only on the names themselves.
std::vector<std::string> OutputStems(const std::vector<std::string>& fileNames);
// The stem a recorder file's name gives when it clashes with no other.
std::string PlainStem(const std::string& fileName);

}  // namespace rectool
