#include "rectool/listing.hpp"

#include <utility>

#include "platform/files.hpp"
#include "recording/recording_list.hpp"
#include "rectool/output_names.hpp"

namespace rectool {

Listing ListAll(const std::string& dir, Messages& messages, unsigned threads) {
  recording::RecordingList found = recording::ListRecordings(
      dir.empty() ? std::string("Recorder") : dir + "/Recorder", true, threads);
  Listing listing;
  listing.directory = found.directory;
  for (const std::string& name : found.unopened)
    messages.Say(name + ": " + OpenFailureText(platform::JoinHostPath(found.directory, name)));
  listing.unopened = std::move(found.unopened);
  listing.tooShort = std::move(found.tooShort);
  listing.recordings.reserve(found.entries.size());
  for (recording::RecordingListing& entry : found.entries) {
    Listed listed;
    listed.files.fileName = std::move(entry.fileName);
    listed.files.recorderPath = std::move(entry.hostPath);
    if (!entry.drugFileName.empty())
      listed.files.drugPath = platform::JoinHostPath(found.directory, entry.drugFileName);
    listed.header = std::move(entry.header);
    listing.recordings.push_back(std::move(listed));
  }
  return listing;
}

std::size_t SayUnlisted(const Listing& listing, Messages& messages) {
  for (const std::string& name : listing.tooShort)
    SayNoHeader(messages, name, platform::JoinHostPath(listing.directory, name));
  return listing.unopened.size() + listing.tooShort.size();
}

// Each recording's stem, and a word on the ones that had to be numbered.
std::vector<std::string> StemsOf(const std::vector<Listed>& list, Messages& messages) {
  std::vector<std::string> names;
  for (const Listed& e : list) names.push_back(e.files.fileName);
  std::vector<std::string> stems = OutputStems(names);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (stems[i] != PlainStem(names[i]))
      messages.Say(names[i] +
                   ": another recording's name differs from it only in case; its "
                   "files are in " +
                   stems[i] + "/");
  }
  return stems;
}

}  // namespace rectool
