#include "vsexport/recorder_stream.hpp"

#include <new>

#include "catalogue/recording_panel.hpp"
#include "platform/alloc.hpp"
#include "recording/recorder_header.hpp"
#include "shell/dialogs.hpp"

namespace vsexport {

Timeline workingTimeline;
Timeline loadedTimeline;

namespace {

constexpr std::string_view kBrokenFile = "Error in reading recorder file!";
constexpr std::string_view kOutOfMemory = "Out of memory!";

// Hands the record loop the file's bytes record by record. Reading in large blocks keeps the
// cost per record to a few comparisons however small the records are; at most one block is held.
class RecordSource {
 public:
  explicit RecordSource(platform::ByteFile& file) : file_(file) {}

  // The next `count` bytes, moved past; nothing when the file ends first (what was left of it
  // is then used up).
  const std::uint8_t* Take(std::size_t count) {
    if (end_ - next_ < count) Refill();
    if (end_ - next_ < count) {
      next_ = end_;
      return nullptr;
    }
    const std::uint8_t* bytes = buffer_.data() + next_;
    next_ += count;
    return bytes;
  }

 private:
  void Refill() {
    const std::size_t left = end_ - next_;
    std::memmove(buffer_.data(), buffer_.data() + next_, left);
    next_ = 0;
    end_ = left;
    while (end_ < buffer_.size()) {
      const std::size_t got = file_.Read(buffer_.data() + end_, buffer_.size() - end_);
      if (got == 0) break;
      end_ += got;
    }
  }

  platform::ByteFile& file_;
  std::array<std::uint8_t, 65536> buffer_;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};

void FreeEventList(SampleNode& sample) {
  EventNode* event = sample.firstEvent;
  while (event != nullptr) {
    EventNode* next = event->next;
    delete event;
    event = next;
  }
  sample.firstEvent = nullptr;
  sample.lastEvent = nullptr;
}

void FreeTimeline(Timeline& timeline) {
  SampleNode* sample = timeline.firstSample;
  while (sample != nullptr) {
    SampleNode* next = sample->next;
    FreeEventList(*sample);
    delete sample;
    sample = next;
  }
  timeline = {};
}

SampleNode* NewSampleNode(const std::uint8_t* bytes) {
  return platform::Allocate<SampleNode>(bytes);
}

EventNode* NewEventNode(std::uint8_t type, std::uint8_t subtype, std::string_view text) {
  EventNode* node = platform::Allocate<EventNode>();
  if (node == nullptr) return nullptr;
  node->type = type;
  node->subtype = subtype;
  try {
    node->text.assign(text);
  } catch (const std::bad_alloc&) {
    delete node;
    return nullptr;
  }
  return node;
}

void AppendSample(SampleNode* node) {
  if (workingTimeline.lastSample == nullptr) {
    workingTimeline.firstSample = node;
  } else {
    workingTimeline.lastSample->next = node;
  }
  workingTimeline.lastSample = node;
}

void AppendEvent(EventNode* node) {
  SampleNode& sample = *workingTimeline.lastSample;
  if (sample.lastEvent == nullptr) {
    sample.firstEvent = node;
  } else {
    sample.lastEvent->next = node;
  }
  sample.lastEvent = node;
}

// Each record routine gives false when the loop is to stop.
bool SampleRecord(RecordSource& source, ReportFailure report) {
  const std::uint8_t* second = source.Take(1);
  const std::uint8_t* bytes =
      second != nullptr && *second == 0 ? source.Take(kSampleSize) : nullptr;
  if (bytes == nullptr) {
    report(kBrokenFile);
    return false;
  }
  SampleNode* node = NewSampleNode(bytes);
  if (node == nullptr) {
    report(kOutOfMemory);
    return false;
  }
  AppendSample(node);
  return true;
}

bool EventRecord(std::uint8_t type, RecordSource& source, ReportFailure report) {
  const std::uint8_t* head = source.Take(2);  // subtype and text length
  const std::uint8_t* text = head != nullptr ? source.Take(head[1]) : nullptr;
  if (text == nullptr) {
    report(kBrokenFile);
    return false;
  }
  // An event before the first sample belongs to no sample and is passed over.
  if (workingTimeline.lastSample == nullptr) return true;
  EventNode* node =
      NewEventNode(type, head[0], std::string_view(reinterpret_cast<const char*>(text), head[1]));
  if (node == nullptr) {
    report(kOutOfMemory);
    return false;
  }
  AppendEvent(node);
  return true;
}

// The working timeline becomes the loaded one; the events have served their purpose once the
// read is over.
void HandOver() {
  FreeTimeline(loadedTimeline);
  loadedTimeline = workingTimeline;
  workingTimeline = {};
  for (SampleNode* s = loadedTimeline.firstSample; s != nullptr; s = s->next) FreeEventList(*s);
}

}  // namespace

void ReadRecords(platform::ByteFile& file, ReportFailure report) {
  RecordSource source(file);
  for (;;) {
    const std::uint8_t* type = source.Take(1);
    if (type == nullptr) return;
    const bool goOn =
        *type == kSampleRecord ? SampleRecord(source, report) : EventRecord(*type, source, report);
    if (!goOn) return;
  }
}

void ReadTimelineFrom(platform::ByteFile& file, std::string_view path, ReportFailure report) {
  FreeTimeline(workingTimeline);
  std::array<std::uint8_t, recording::kHeaderSize> header;
  if (file.Read(header.data(), header.size()) < header.size()) {
    report(std::string("cannot read initial data from ").append(path));
  } else {
    ReadRecords(file, report);
  }
  file.Close();
  HandOver();
}

void ReadTimeline() {
  const std::string path = "recorder\\" + catalogue::loadedFileName;
  platform::ByteFile file;
  if (file.OpenHost(catalogue::loadedHostPath)) {
    ReadTimelineFrom(file, path, shell::ShowErrorBox);
    return;
  }
  FreeTimeline(workingTimeline);
  shell::ShowErrorBox("cannot open" + path);
  HandOver();
}

void ReleaseTimeline() {
  FreeTimeline(workingTimeline);
  FreeTimeline(loadedTimeline);
}

}  // namespace vsexport
