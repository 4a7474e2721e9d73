// The recorder file body: samples and events into the timeline, broken and short files, and
// allocation failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/alloc.hpp"
#include "platform/files.hpp"
#include "tools/recording_files.hpp"
#include "vsexport/recorder_stream.hpp"

namespace {

using vsexport::loadedTimeline;
using vsexport::workingTimeline;

constexpr std::string_view kBroken = "Error in reading recorder file!";
// The bytes come from memory; the path is expected back in the message for an unreadable header.
constexpr std::string_view kPath = "recorder\\RCASE.DAT";

// The reader reports through a plain function that carries no context, so the messages are
// gathered at namespace scope. SetUp clears them, and so do loops that read several files in one
// test.
std::vector<std::string> messages;
void Collect(std::string_view message) {
  messages.emplace_back(message);
}

// The heart rate follows from the time, so samples differ in more than their clock. secondByte is
// the byte after the record type; the damage cases pass 1 and 5 to make the reader reject the
// record.
std::string Sample(std::uint16_t time, std::uint8_t secondByte = 0) {
  samples::VitalSignSample s;
  s.time = time;
  s.heartRate = static_cast<std::int16_t>(60 + time);
  return samples::SampleRecordBytes(s, secondByte);
}

std::string Header() {
  return samples::RecorderHeaderBytes({});
}

std::vector<unsigned> Times(const vsexport::Timeline& timeline) {
  std::vector<unsigned> times;
  for (const vsexport::SampleNode* s = timeline.firstSample; s != nullptr; s = s->next)
    times.push_back(s->sample.Time());
  return times;
}

struct Event {
  unsigned type, subtype;
  std::string text;
  bool operator==(const Event&) const = default;
};

// Gives one list per sample, empty where a sample has no events, so positions match the sample
// order. On the way it checks that lastEvent is the end of the chain, or null when the chain is
// empty.
std::vector<std::vector<Event>> EventsPerSample(const vsexport::Timeline& timeline) {
  std::vector<std::vector<Event>> all;
  for (const vsexport::SampleNode* s = timeline.firstSample; s != nullptr; s = s->next) {
    all.emplace_back();
    for (const vsexport::EventNode* e = s->firstEvent; e != nullptr; e = e->next) {
      all.back().push_back({e->type, e->subtype, std::string(e->text.begin(), e->text.end())});
      if (e->next == nullptr) {
        EXPECT_EQ(e, s->lastEvent);
      }
    }
    if (s->firstEvent == nullptr) {
      EXPECT_EQ(s->lastEvent, nullptr);
    }
  }
  return all;
}

class RecorderStreamTest : public ::testing::Test {
 protected:
  // The allocation failure setting and the timelines are shared by the whole process, so they are
  // reset around each test, even after one that stopped early.
  void SetUp() override {
    messages.clear();
    platform::FailAllocationsFrom(0);
  }
  void TearDown() override {
    vsexport::ReleaseTimeline();
    platform::FailAllocationsFrom(0);
  }
  // The whole read of a file holding `bytes`.
  static void Read(const std::string& bytes) {
    platform::ByteFile file;
    file.OpenMemory(bytes);
    vsexport::ReadTimelineFrom(file, kPath, Collect);
    // These hold after failed reads too: the file is closed, and the working timeline is empty
    // because its samples have moved to the loaded one.
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(workingTimeline.firstSample, nullptr);
    EXPECT_EQ(workingTimeline.lastSample, nullptr);
  }
  // The record loop alone, so that the events can be seen before they are dropped.
  static void Records(const std::string& body) {
    platform::ByteFile file;
    // There is no header here, since ReadRecords starts at the first record. The result stays in
    // workingTimeline.
    file.OpenMemory(body);
    vsexport::ReadRecords(file, Collect);
  }
};

TEST_F(RecorderStreamTest, HeaderAloneOrShort) {
  Read(Header());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(loadedTimeline.firstSample, nullptr);
  EXPECT_EQ(loadedTimeline.lastSample, nullptr);

  // Even 206 bytes do not make a whole header. Such a file gets its own message naming the path,
  // not the one for a broken record.
  for (std::size_t size : {0, 1, 206}) {
    messages.clear();
    Read((Header() + Sample(1)).substr(0, size));
    EXPECT_EQ(messages,
              std::vector<std::string>{"cannot read initial data from recorder\\RCASE.DAT"})
        << size;
    EXPECT_EQ(loadedTimeline.firstSample, nullptr);
  }
}

TEST_F(RecorderStreamTest, SamplesInFileOrderWithEveryByteKept) {
  samples::VitalSignSample s;
  s.time = 0xFFFF;  // unsigned: 65535 seconds
  s.heartRate = -2;
  s.reserved48 = 0xA5;
  s.reserved59 = 0xDEADBEEF;
  s.temperature = 37.5f;
  const std::string third = samples::SampleRecordBytes(s);
  Read(Header() + Sample(10) + Sample(5) + third);
  EXPECT_TRUE(messages.empty());
  // Time 5 stays after 10: samples are kept in file order and are not sorted.
  EXPECT_EQ(Times(loadedTimeline), (std::vector<unsigned>{10, 5, 65535}));
  const vsexport::SampleNode* last = loadedTimeline.lastSample;
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->next, nullptr);
  // The stored sample leaves out the record's first two bytes, its type and the second byte.
  // Offsets count from there: the heart rate is at 2, after the two bytes of time, and the
  // temperature takes the last four of 67 bytes, from 63.
  EXPECT_EQ(std::string(last->sample.bytes.begin(), last->sample.bytes.end()), third.substr(2));
  EXPECT_EQ(last->sample.Integer(2), -2);
  EXPECT_EQ(last->sample.Real(63), 37.5f);
}

TEST_F(RecorderStreamTest, EventsAttachToTheSampleBeforeThem) {
  // The first event has no sample to belong to and is dropped without a message. The three after
  // sample 1 keep their order, sample 2 gets none, and an empty text is still an event.
  const std::string body = samples::EventRecordBytes(7, 1, "before any sample") + Sample(1) +
                           samples::EventRecordBytes(0, 9, "type 0") +
                           samples::EventRecordBytes(2, 0, "") +
                           samples::EventRecordBytes(255, 255, std::string(255, 'z')) + Sample(2) +
                           Sample(3) + samples::EventRecordBytes(3, 4, "last");
  Records(body);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Times(workingTimeline), (std::vector<unsigned>{1, 2, 3}));
  const std::vector<std::vector<Event>> expected = {
      {{0, 9, "type 0"}, {2, 0, ""}, {255, 255, std::string(255, 'z')}}, {}, {{3, 4, "last"}}};
  EXPECT_EQ(EventsPerSample(workingTimeline), expected);

  // A whole read hands the samples over and lets the events go.
  Read(Header() + body);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Times(loadedTimeline), (std::vector<unsigned>{1, 2, 3}));
  // Three empty lists: the samples are there but their event chains are null.
  EXPECT_EQ(EventsPerSample(loadedTimeline), (std::vector<std::vector<Event>>(3)));
}

// Each tail follows two good samples; every record before the damage is kept.
TEST_F(RecorderStreamTest, DamagedOrCutRecordsEndTheRead) {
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
    messages.clear();
    Read(Header() + Sample(1) + event + Sample(2) + c.tail);
    EXPECT_EQ(messages, std::vector<std::string>{std::string(kBroken)}) << c.what;
    EXPECT_EQ(Times(loadedTimeline), (std::vector<unsigned>{1, 2})) << c.what;
  }
}

TEST_F(RecorderStreamTest, OutOfMemoryStopsTheLoop) {
  // Allocations in file order: sample 1, its event, sample 2, sample 3.
  const std::string body = Header() + Sample(1) +
                           samples::EventRecordBytes(2, 0, "a long text that needs the heap") +
                           Sample(2) + Sample(3);
  struct Case {
    long failFrom;
    // Failing at 2 hits the event, yet sample 1 is kept; failing at 4 hits sample 3 and leaves 1
    // and 2. Five is past the last allocation, so the read succeeds without a message.
    std::vector<unsigned> times;
  } cases[] = {{1, {}}, {2, {1}}, {3, {1}}, {4, {1, 2}}, {5, {1, 2, 3}}};
  for (const Case& c : cases) {
    messages.clear();
    platform::FailAllocationsFrom(c.failFrom);
    Read(body);
    const std::vector<std::string> expected =
        c.failFrom <= 4 ? std::vector<std::string>{"Out of memory!"} : std::vector<std::string>{};
    EXPECT_EQ(messages, expected) << c.failFrom;
    EXPECT_EQ(Times(loadedTimeline), c.times) << c.failFrom;
  }
}

TEST_F(RecorderStreamTest, ReleaseEmptiesBothTimelines) {
  // Fills both timelines before the release: Read leaves samples 2 and 3 in the loaded one, and
  // the last Records call leaves sample 4 in the working one.
  Records(Sample(1) + samples::EventRecordBytes(2, 0, "x"));
  Read(Header() + Sample(2) + Sample(3));
  Records(Sample(4));
  ASSERT_NE(workingTimeline.firstSample, nullptr);
  vsexport::ReleaseTimeline();
  EXPECT_EQ(workingTimeline.firstSample, nullptr);
  EXPECT_EQ(workingTimeline.lastSample, nullptr);
  EXPECT_EQ(loadedTimeline.firstSample, nullptr);
  EXPECT_EQ(loadedTimeline.lastSample, nullptr);
  EXPECT_EQ(vsexport::nodestore::BlockBytes(), 0u);  // every node given back

  // A read starts from an empty working timeline, and replaces a loaded one left standing.
  Records(Sample(5));
  // Sample 5, left in the working timeline, must not turn up in front of sample 6, nor sample 6 in
  // front of 7.
  Read(Header() + Sample(6));
  Read(Header() + Sample(7));
  EXPECT_EQ(Times(loadedTimeline), std::vector<unsigned>{7});
}

}  // namespace
