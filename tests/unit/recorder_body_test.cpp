// The recorder file body: samples and events in file order, each event with the sample before
// it, broken and short files, and running out of room.
#include "recording/recorder_body.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/alloc.hpp"
#include "platform/files.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

using recording::BodyFailure;
using recording::kNoSample;

// One record of 69 bytes: type 1, the second byte, then 67 bytes of sample. The reader takes 0 as
// second byte; other values serve to build broken records.
std::string Sample(std::uint16_t time, std::uint8_t secondByte = 0) {
  samples::VitalSignSample s;
  s.time = time;
  s.heartRate = static_cast<std::int16_t>(60 + time);
  return samples::SampleRecordBytes(s, secondByte);
}

std::string Header() {
  return samples::RecorderHeaderBytes({});
}

// Reads from memory, so no file is needed. The reader has to close the file whatever the outcome,
// and this is checked here for good and broken input alike.
recording::RecorderBody Read(const std::string& bytes) {
  platform::ByteFile file;
  file.OpenMemory(bytes);
  recording::RecorderBody body = recording::ReadRecorderBody(file);
  EXPECT_FALSE(file.IsOpen());
  return body;
}

// Gets the times in two ways, by walking and by index, and expects them to agree. The loop is
// bounded by both counts, so a mismatch is reported without indexing past either end.
std::vector<unsigned> Times(const recording::RecorderBody& body) {
  std::vector<unsigned> times;
  body.ForEachSample([&](const recording::VitalSignSample& s) { times.push_back(s.Time()); });
  EXPECT_EQ(times.size(), body.SampleCount());
  for (std::size_t i = 0; i < times.size() && i < body.SampleCount(); ++i)
    EXPECT_EQ(body.Sample(i).Time(), times[i]);
  return times;
}

// A copy of recording::Event that owns its text, so expected and read events can be compared as
// whole vectors. GoogleTest finds PrintTo by itself and uses it to show events that differ.
struct Event {
  unsigned type, subtype;
  std::string text;
  // Index of the last sample read before the event, or kNoSample when the event comes before them
  // all.
  std::size_t sampleBefore;
  bool operator==(const Event&) const = default;
  friend void PrintTo(const Event& e, std::ostream* os) {
    *os << "{" << e.type << ", " << e.subtype << ", \"" << e.text << "\", " << e.sampleBefore
        << "}";
  }
};

std::vector<Event> Events(const recording::RecorderBody& body) {
  std::vector<Event> events;
  body.ForEachEvent([&](const recording::Event& e) {
    events.push_back({e.type, e.subtype, std::string(e.text), e.sampleBefore});
  });
  EXPECT_EQ(events.size(), body.EventCount());
  return events;
}

class RecorderBodyTest : public ::testing::Test {
 protected:
  // The allocation limit is shared by the whole process, and 0 switches it off. It is reset on
  // both sides of a test, so one that stops early does not make the next fail.
  void SetUp() override { platform::FailAllocationsFrom(0); }
  void TearDown() override { platform::FailAllocationsFrom(0); }
};

TEST_F(RecorderBodyTest, HeaderAloneOrShort) {
  const recording::RecorderBody empty = Read(Header());
  EXPECT_EQ(empty.failure, BodyFailure::None);
  EXPECT_EQ(empty.SampleCount(), 0u);
  EXPECT_EQ(empty.EventCount(), 0u);

  // The header has 207 bytes, so 206 is the longest file that is still too short.
  for (std::size_t size : {0, 1, 206}) {
    const recording::RecorderBody body = Read((Header() + Sample(1)).substr(0, size));
    EXPECT_EQ(body.failure, BodyFailure::CannotReadHeader) << size;
    EXPECT_EQ(body.SampleCount(), 0u) << size;
  }
}

TEST_F(RecorderBodyTest, SamplesInFileOrderWithEveryByteKept) {
  samples::VitalSignSample s;
  s.time = 0xFFFF;  // unsigned: 65535 seconds
  s.heartRate = -2;
  s.reserved48 = 0xA5;
  s.reserved59 = 0xDEADBEEF;
  s.temperature = 37.5f;
  const std::string third = samples::SampleRecordBytes(s);
  // Time 10 before time 5 shows that the samples are not sorted.
  const recording::RecorderBody body = Read(Header() + Sample(10) + Sample(5) + third);
  EXPECT_EQ(body.failure, BodyFailure::None);
  EXPECT_EQ(Times(body), (std::vector<unsigned>{10, 5, 65535}));
  const recording::VitalSignSample& last = body.Sample(2);
  // The first two bytes of the record, type and second byte, are not part of the sample. Integer
  // and Real then take offsets within these 67 bytes: heart rate at 2, temperature at 63.
  EXPECT_EQ(std::string(last.bytes.begin(), last.bytes.end()), third.substr(2));
  EXPECT_EQ(last.Integer(2), -2);
  EXPECT_EQ(last.Real(63), 37.5f);
}

TEST_F(RecorderBodyTest, EventsKeepTheirBytesAndTheSampleBeforeThem) {
  const std::string high = "\x80\xff\x01 text";
  // Any type but 1 starts an event, since 1 marks a sample; 0 and 255 are the extremes. The text
  // of 255 bytes is the longest that a one-byte length can give.
  const std::string body = samples::EventRecordBytes(7, 1, "before any sample") + Sample(1) +
                           samples::EventRecordBytes(0, 9, "type 0") +
                           samples::EventRecordBytes(2, 0, "") +
                           samples::EventRecordBytes(255, 255, std::string(255, 'z')) + Sample(2) +
                           Sample(3) + samples::EventRecordBytes(3, 4, high);
  const recording::RecorderBody read = Read(Header() + body);
  EXPECT_EQ(read.failure, BodyFailure::None);
  EXPECT_EQ(Times(read), (std::vector<unsigned>{1, 2, 3}));
  // The first event has no sample before it, the next three follow sample 0, and the last follows
  // the samples with times 2 and 3, so its index is 2.
  const std::vector<Event> expected = {{7, 1, "before any sample", kNoSample},
                                       {0, 9, "type 0", 0},
                                       {2, 0, "", 0},
                                       {255, 255, std::string(255, 'z'), 0},
                                       {3, 4, high, 2}};
  EXPECT_EQ(Events(read), expected);

  // Dropping the events must leave the samples as they were, so the same bytes are read a second
  // time for it.
  recording::RecorderBody dropped = Read(Header() + body);
  dropped.DropEvents();
  EXPECT_TRUE(Events(dropped).empty());
  EXPECT_EQ(Times(dropped), (std::vector<unsigned>{1, 2, 3}));
}

// Events fill several chunks of room, samples several of theirs; none is lost or moved.
TEST_F(RecorderBodyTest, ManyRecords) {
  std::string body = Header();
  std::vector<Event> expected;
  for (unsigned i = 0; i < 3000; ++i) {
    body += Sample(static_cast<std::uint16_t>(i));
    // Lengths run through 0 to 255 again and again, so texts of many sizes meet the ends of the
    // chunks. The letter changes with i as well, which makes a misplaced text show up.
    const std::string text(i % 256, static_cast<char>('a' + i % 26));
    body += samples::EventRecordBytes(2, static_cast<std::uint8_t>(i), text);
    // Sample i comes just before event i, so the index expected is i itself. The subtype is one
    // byte and wraps: event 300 has subtype 44.
    expected.push_back({2, i % 256, text, i});
  }
  const recording::RecorderBody read = Read(body);
  EXPECT_EQ(read.failure, BodyFailure::None);
  EXPECT_EQ(read.SampleCount(), 3000u);
  EXPECT_EQ(read.Sample(2999).Time(), 2999u);
  const std::vector<Event> events = Events(read);
  ASSERT_EQ(events.size(), expected.size());
  for (std::size_t i = 0; i < events.size(); ++i) ASSERT_EQ(events[i], expected[i]) << i;
}

// Each tail follows two good samples; every record before the damage is kept.
TEST_F(RecorderBodyTest, DamagedOrCutRecordsEndTheRead) {
  // Twelve bytes: type, subtype, length 9 and the text. Cut to 2 it lacks the length; cut to 7 it
  // has only "Indu".
  const std::string event = samples::EventRecordBytes(4, 2, "Induction");
  struct Case {
    const char* what;
    std::string tail;
  } cases[] = {
      {"second byte 5", Sample(3, 5) + Sample(4)},
      {"second byte 1", Sample(3, 1)},
      {"file ends after type 1", "\x01"},
      {"sample cut short", Sample(3).substr(0, 40)},
      {"sample one byte short", Sample(3).substr(0, 68)},
      {"event without subtype", "\x04"},
      {"event without length", event.substr(0, 2)},
      {"event text cut short", event.substr(0, 7)},
  };
  for (const Case& c : cases) {
    // The good event between the two samples shows that events before the damage survive too.
    const recording::RecorderBody body = Read(Header() + Sample(1) + event + Sample(2) + c.tail);
    EXPECT_EQ(body.failure, BodyFailure::BrokenRecord) << c.what;
    EXPECT_EQ(Times(body), (std::vector<unsigned>{1, 2})) << c.what;
    EXPECT_EQ(body.EventCount(), 1u) << c.what;
  }
}

// Room is asked for a chunk of records at a time: the read buffer first, then the samples' and
// the events' chunks as the records need them. The read stops at the first refusal and keeps
// every record before it.
TEST_F(RecorderBodyTest, OutOfMemoryStopsTheRead) {
  // The event comes right after the first sample, so the events' chunk is requested before the
  // samples need a second one. That fixes the order of requests the cases rely on.
  std::string bytes = Header() + Sample(0) + samples::EventRecordBytes(2, 0, "first event");
  for (int i = 1; i < 1500; ++i) bytes += Sample(static_cast<std::uint16_t>(i));
  struct Case {
    long failFrom;
    std::size_t samples, events;
  } cases[] = {{1, 0, 0}, {2, 0, 0}, {3, 1, 0}, {4, 1024, 1}, {5, 1500, 1}};
  for (const Case& c : cases) {
    // The limit is on for this one read and off again before the results are checked.
    platform::FailAllocationsFrom(c.failFrom);
    const recording::RecorderBody body = Read(bytes);
    platform::FailAllocationsFrom(0);
    EXPECT_EQ(body.failure, c.failFrom < 5 ? BodyFailure::OutOfMemory : BodyFailure::None)
        << c.failFrom;
    EXPECT_EQ(body.SampleCount(), c.samples) << c.failFrom;
    EXPECT_EQ(body.EventCount(), c.events) << c.failFrom;
  }
}

TEST_F(RecorderBodyTest, FromAPathAndTheMessages) {
  testsupport::WorkDir dir;
  dir.Write("R1.DAT", Header() + Sample(4));
  const recording::RecorderBody body =
      recording::ReadRecorderBody((dir.path() / "R1.DAT").string());
  EXPECT_EQ(body.failure, BodyFailure::None);
  EXPECT_EQ(Times(body), std::vector<unsigned>{4});
  // R2.DAT was never written, which must be told apart from a file that opens but has too short a
  // header.
  EXPECT_EQ(recording::ReadRecorderBody((dir.path() / "R2.DAT").string()).failure,
            BodyFailure::CannotOpen);

  // The path appears in the messages for opening and for the header; the other texts are fixed,
  // and no failure gives an empty string.
  const std::string path = "recorder\\R1.DAT";
  EXPECT_EQ(recording::BodyFailureText(BodyFailure::None, path), "");
  EXPECT_EQ(recording::BodyFailureText(BodyFailure::CannotOpen, path),
            "cannot openrecorder\\R1.DAT");
  EXPECT_EQ(recording::BodyFailureText(BodyFailure::CannotReadHeader, path),
            "cannot read initial data from recorder\\R1.DAT");
  EXPECT_EQ(recording::BodyFailureText(BodyFailure::BrokenRecord, path),
            "Error in reading recorder file!");
  EXPECT_EQ(recording::BodyFailureText(BodyFailure::OutOfMemory, path), "Out of memory!");
}

}  // namespace
