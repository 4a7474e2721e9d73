#include "recording/recording_list.hpp"

#include <optional>
#include <utility>

#include "platform/files.hpp"

namespace recording {

std::string DrugFileNameFor(const std::string& recorderFileName) {
  std::string name = recorderFileName;
  const std::size_t at = name.find_first_of("Rr");
  if (at != std::string::npos) name[at] = name[at] == 'R' ? 'D' : 'd';
  return name;
}

// The drug data file beside a recorder file, found without regard to case as the name it
// derives; the derived name when there is none (opening it then fails, as for a missing file).
std::string DrugHostPathFor(const std::string& recorderHostPath) {
  const std::size_t slash = recorderHostPath.rfind('/');
  const std::string directory =
      slash == std::string::npos ? std::string() : recorderHostPath.substr(0, slash);
  const std::string wanted = DrugFileNameFor(
      slash == std::string::npos ? recorderHostPath : recorderHostPath.substr(slash + 1));
  const std::string found = platform::FindInDirectory(directory, wanted);
  return platform::JoinHostPath(directory, found.empty() ? wanted : found);
}

RecordingList ListRecordings(const std::string& recorderDirectory, bool withDrugFiles,
                             unsigned threads) {
  std::vector<std::optional<RecorderHeader>> headers;
  const auto decode = [&headers](std::string_view bytes) {
    RecorderHeader header;
    if (DecodeHeader(bytes, header)) {
      headers.emplace_back(std::move(header));
    } else {
      headers.emplace_back();
    }
  };
  const std::string pattern = recorderDirectory + "\\R*.dat";
  platform::FoundFiles found;
  if (threads > 1) {
    platform::FoundHeads heads =
        platform::FindFileHeads(pattern, kHeaderSize, withDrugFiles, threads);
    found = std::move(heads.found);
    headers.reserve(heads.heads.size());
    for (const std::string& head : heads.heads) decode(head);
  } else {
    // Each header is read as its file is looked at, through the directory's descriptor: one
    // open and one stat a file, the least the system allows.
    found = platform::FindFiles(
        pattern,
        [&decode](const platform::FoundFile&, platform::ByteFile& file) {
          char buffer[kHeaderSize];
          const std::size_t got = file.IsOpen() ? file.Read(buffer, sizeof buffer) : 0;
          decode(std::string_view(buffer, got));
        },
        withDrugFiles);
  }
  RecordingList list;
  list.directory = found.directory;
  for (const platform::FoundFile& f : found.files) {
    if (!f.opened) {
      if (list.failure.empty()) list.failure = "Cannot open " + f.name + " !";
      list.unopened.push_back(f.name);
    } else if (!headers[f.order]) {
      list.tooShort.push_back(f.name);
    }
  }
  // Each drug data file is looked up among the names the search read, in constant time, so
  // that the listing grows with the number of recordings and no faster.
  const platform::NameIndex names(std::move(found.entryNames));
  list.entries.reserve(found.files.size());
  for (auto f = found.files.rbegin(); f != found.files.rend(); ++f) {
    std::optional<RecorderHeader>& header = headers[f->order];
    if (!f->opened || !header) continue;
    RecordingListing entry{std::move(f->name), std::move(f->hostPath), std::move(*header), {}};
    if (withDrugFiles) entry.drugFileName = names.Find(DrugFileNameFor(entry.fileName));
    list.entries.push_back(std::move(entry));
  }
  return list;
}

}  // namespace recording
