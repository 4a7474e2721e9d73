// Recorder file bodies of any bytes: the record loop ends, keeps its lists consistent, holds no
// more nodes than the bytes can make records, and every sample gives a table line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/files.hpp"
#include "platform/headless/headless.hpp"
#include "vsexport/recorder_stream.hpp"
#include "vsexport/vital_sign_panel.hpp"
#include "vsexport/vital_sign_table.hpp"

namespace {

void Ignore(std::string_view message) {
  if (message.empty()) __builtin_trap();
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

// The scripted backend stands in for the host; nothing here waits for it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::headless::Reset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  platform::ByteFile file;

  // The loop alone, events included: a sample takes 69 bytes and an event at least 3.
  file.OpenMemory(bytes);
  vsexport::ReadRecords(file, Ignore);
  std::size_t taken = 0;
  for (const vsexport::SampleNode* s = vsexport::workingTimeline.firstSample; s != nullptr;
       s = s->next) {
    taken += 69;
    Check(s->next != nullptr || s == vsexport::workingTimeline.lastSample);
    for (const vsexport::EventNode* e = s->firstEvent; e != nullptr; e = e->next) {
      taken += 3 + e->text.size();
      Check(e->type != vsexport::kSampleRecord && e->text.size() <= 255);
      Check(e->next != nullptr || e == s->lastEvent);
    }
  }
  Check(taken <= size);
  vsexport::ReleaseTimeline();

  // The whole read, header included, and a line for every sample with all twenty signs ticked.
  vsexport::ResetVitalSignSelection();
  for (int row = 1; row <= 15; ++row) vsexport::CellAt(1, row).selected = true;
  for (int row = 1; row <= 5; ++row) vsexport::CellAt(3, row).selected = true;
  file.OpenMemory(bytes);
  vsexport::ReadTimelineFrom(file, "recorder\\RFUZZ.DAT", Ignore);
  for (const vsexport::SampleNode* s = vsexport::loadedTimeline.firstSample; s != nullptr;
       s = s->next) {
    Check(s->firstEvent == nullptr);
    const std::string line = vsexport::DataLine(s->sample);
    Check(line.size() >= 166 && line.size() <= vsexport::kMaxLine);
  }
  vsexport::ReleaseTimeline();
  return 0;
}
