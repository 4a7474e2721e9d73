#include "recording/recorder_body.hpp"

#include <new>

#include "platform/alloc.hpp"

namespace recording {
namespace {

constexpr std::size_t kHeaderBytes = 207;  // the body starts right behind the header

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

}  // namespace

// Appends records to a body; each append gives false when no room could be had for it.
class BodyBuilder {
 public:
  explicit BodyBuilder(RecorderBody& body) : body_(body) {}

  bool AppendSample(const std::uint8_t* bytes) {
    const std::size_t i = body_.sampleCount_ % RecorderBody::kSamplesPerChunk;
    if (i == 0) {
      std::unique_ptr<RecorderBody::SampleChunk[]> chunk(
          platform::AllocateArrayForOverwrite<RecorderBody::SampleChunk>(1));
      if (chunk == nullptr) return false;
      body_.sampleChunks_.push_back(std::move(chunk));  // may throw: the read's edge catches it
    }
    RecorderBody::SampleChunk& chunk = body_.sampleChunks_.back()[0];
    chunk.eventsBefore[i] = body_.eventCount_;
    std::memcpy(chunk.samples[i].bytes.data(), bytes, kSampleSize);
    ++body_.sampleCount_;
    return true;
  }

  bool AppendEvent(std::uint8_t type, std::uint8_t subtype, std::uint8_t length,
                   const std::uint8_t* text) {
    const std::size_t size = 3u + length;
    auto& chunks = body_.eventChunks_;
    if (chunks.empty() || RecorderBody::kEventChunkBytes - chunks.back().used < size) {
      std::unique_ptr<std::uint8_t[]> bytes(
          platform::AllocateArrayForOverwrite<std::uint8_t>(RecorderBody::kEventChunkBytes));
      if (bytes == nullptr) return false;
      chunks.push_back({std::move(bytes), 0});  // may throw: the read's edge catches it
    }
    RecorderBody::EventChunk& chunk = chunks.back();
    std::uint8_t* record = chunk.bytes.get() + chunk.used;
    record[0] = type;
    record[1] = subtype;
    record[2] = length;
    std::memcpy(record + 3, text, length);
    chunk.used += size;
    ++body_.eventCount_;
    return true;
  }

 private:
  RecorderBody& body_;
};

namespace {

// The record loop, from the file's position to its end or the first failure.
BodyFailure ReadRecords(RecordSource& source, BodyBuilder& builder) {
  for (;;) {
    const std::uint8_t* type = source.Take(1);
    if (type == nullptr) return BodyFailure::None;
    if (*type == kSampleRecord) {
      const std::uint8_t* second = source.Take(1);  // looked at before the next Take
      const std::uint8_t* bytes =
          second != nullptr && *second == 0 ? source.Take(kSampleSize) : nullptr;
      if (bytes == nullptr) return BodyFailure::BrokenRecord;
      if (!builder.AppendSample(bytes)) return BodyFailure::OutOfMemory;
    } else {
      // Copied out: taking more bytes may move what was taken before.
      const std::uint8_t recordType = *type;
      const std::uint8_t* head = source.Take(2);
      if (head == nullptr) return BodyFailure::BrokenRecord;
      const std::uint8_t subtype = head[0], length = head[1];
      const std::uint8_t* text = source.Take(length);
      if (text == nullptr) return BodyFailure::BrokenRecord;
      if (!builder.AppendEvent(recordType, subtype, length, text)) return BodyFailure::OutOfMemory;
    }
  }
}

}  // namespace

void RecorderBody::DropEvents() {
  eventChunks_.clear();
  eventChunks_.shrink_to_fit();
  eventCount_ = 0;  // the samples' counts of events before them are not looked at again
}

std::string BodyFailureText(BodyFailure failure, std::string_view path) {
  switch (failure) {
    case BodyFailure::None:
      return {};
    case BodyFailure::CannotOpen:
      return std::string("cannot open").append(path);
    case BodyFailure::CannotReadHeader:
      return std::string("cannot read initial data from ").append(path);
    case BodyFailure::BrokenRecord:
      return "Error in reading recorder file!";
    case BodyFailure::OutOfMemory:
      return "Out of memory!";
  }
  return {};
}

RecorderBody ReadRecorderBody(platform::ByteFile& file) {
  RecorderBody body;
  // The read buffer lives on the heap: readers run on threads whose stacks may be small. The
  // header comes with the first block of records, so a small file takes a single read.
  std::unique_ptr<RecordSource> source(platform::Allocate<RecordSource>(file));
  std::array<std::uint8_t, kHeaderBytes> header;
  const bool headerRead = source != nullptr
                              ? source->Take(kHeaderBytes) != nullptr
                              : file.Read(header.data(), header.size()) == header.size();
  if (!headerRead) {
    body.failure = BodyFailure::CannotReadHeader;
  } else if (source == nullptr) {
    body.failure = BodyFailure::OutOfMemory;
  } else {
    BodyBuilder builder(body);
    try {
      body.failure = ReadRecords(*source, builder);
    } catch (const std::bad_alloc&) {
      body.failure = BodyFailure::OutOfMemory;
    }
  }
  file.Close();
  return body;
}

RecorderBody ReadRecorderBody(const std::string& hostPath) {
  platform::ByteFile file;
  if (!file.OpenHost(hostPath)) {
    RecorderBody body;
    body.failure = BodyFailure::CannotOpen;
    return body;
  }
  return ReadRecorderBody(file);
}

}  // namespace recording
