// A recording's events as values: their times, the samples they follow, and their texts.
#include "values/events.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.hpp"
#include "tools/recording_files.hpp"

namespace {

// Stands in for the code page: marks what went through it.
std::string Marked(std::string_view text) {
  return "<" + std::string(text) + ">";
}

recording::RecorderBody BodyWithEvents() {
  std::string bytes = samples::RecorderHeaderBytes({});
  bytes += samples::EventRecordBytes(2, 0, "before");
  for (int i = 0; i < 3; ++i) {
    samples::VitalSignSample s;
    s.time = static_cast<std::uint16_t>(10 + 20 * i);
    bytes += samples::SampleRecordBytes(s);
  }
  bytes += samples::EventRecordBytes(2, 0, "third");
  bytes += samples::EventRecordBytes(2, 0, "");
  platform::ByteFile file;
  file.OpenMemory(bytes);
  return recording::ReadRecorderBody(file);
}

TEST(Events, TimesSamplesAndTexts) {
  const recording::RecorderBody body = BodyWithEvents();
  const values::Events events = values::EventsOf(body, Marked);
  ASSERT_EQ(events.Count(), 3u);
  // Before the first sample: no time of its own.
  EXPECT_FALSE(events.Timed(0));
  EXPECT_EQ(events.Seconds(0), 0);
  EXPECT_EQ(events.SampleBefore(0), recording::kNoSample);
  EXPECT_EQ(events.Text(0), "<before>");
  for (std::size_t i : {1u, 2u}) {
    EXPECT_TRUE(events.Timed(i));
    EXPECT_EQ(events.Seconds(i), 50);
    EXPECT_EQ(events.SampleBefore(i), 2u);
  }
  EXPECT_EQ(events.Text(1), "<third>");
  EXPECT_EQ(events.Text(2), "<>");
}

TEST(Events, TextsOfTheFirstOnlyWhenAsked) {
  const recording::RecorderBody body = BodyWithEvents();
  const values::Events events = values::EventsOf(body, Marked, 1);
  ASSERT_EQ(events.Count(), 3u);
  EXPECT_EQ(events.Text(0), "<before>");
  EXPECT_EQ(events.Text(1), "");
  EXPECT_EQ(events.Seconds(1), 50);
}

}  // namespace
