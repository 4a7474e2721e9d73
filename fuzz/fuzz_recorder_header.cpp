// Recorder headers of any bytes, through the decoder and into a list entry.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/recording_list.hpp"
#include "catalogue/recording_panel.hpp"
#include "recording/recorder_header.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  recording::RecorderHeader header;
  // Bytes the decoder refuses end the run quietly; the checks below apply to decoded headers only.
  if (!recording::DecodeHeader(bytes, header)) return 0;
  if (header.name.size() > 80) __builtin_trap();
  catalogue::RecordingEntry* entry = catalogue::MakeEntry("RFUZZ.DAT", header);
  if (entry != nullptr) {
    // The three date parts come from the input, and their text must still fit in 16 characters.
    const std::string date =
        recording::DateText(entry->datePart1, entry->datePart2, entry->datePart3);
    if (date.size() > 16) __builtin_trap();
    (void)recording::IncidentName(entry->incident);
    // The entry belongs to the caller, and each run frees its own.
    delete entry;
  }
  return 0;
}
