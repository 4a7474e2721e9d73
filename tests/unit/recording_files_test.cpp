/*
 * Checks the functions that build recording files in memory for other tests and tools: the
 * recorder header, sample and event records, and the drug data file. Each test builds a string
 * from known values and reads it back at offsets written out as plain numbers, so a field that
 * moves or changes size in a builder fails here. Numbers are stored low byte first.
 */
#include "tools/recording_files.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace samples;

// Goes through unsigned, as char may be signed and 0xA5 would then compare as a negative number.
// at() throws on a string that is too short.
std::uint8_t Byte(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint8_t>(bytes.at(offset));
}

// Covers begin up to but not including end; an empty range counts as zero.
bool ZeroFrom(const std::string& bytes, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i)
    if (bytes.at(i) != '\0') return false;
  return true;
}

TEST(RecorderHeaderBytes, FieldsAtTheirOffsets) {
  HeaderFields h;
  h.name = "Elderly hip fracture";
  h.incident = 13;
  h.datePart1 = 3;
  h.datePart2 = 14;
  h.datePart3 = 1994;
  const std::string b = RecorderHeaderBytes(h);
  ASSERT_EQ(b.size(), 207u);
  EXPECT_EQ(Byte(b, 0), 20);
  EXPECT_EQ(b.substr(1, 20), h.name);
  EXPECT_TRUE(ZeroFrom(b, 21, 163));
  EXPECT_EQ(Byte(b, 163), 13);
  // The date parts are not stored in order: part 3 comes first at 164, then part 1 and part 2.
  EXPECT_EQ(ReadU16(b, 164), 1994);
  EXPECT_EQ(ReadU16(b, 166), 3);
  EXPECT_EQ(ReadU16(b, 168), 14);
  EXPECT_EQ(Byte(b, 164), 1994 & 0xFF);  // low byte first
  EXPECT_TRUE(ZeroFrom(b, 170, 207));
}

TEST(RecorderHeaderBytes, NameLengthCappedOrGivenExplicitly) {
  HeaderFields h;
  // 82 characters, two more than the name field holds.
  h.name = std::string(80, 'A') + "BC";
  std::string b = RecorderHeaderBytes(h);
  ASSERT_EQ(b.size(), 207u);
  EXPECT_EQ(Byte(b, 0), 80);
  EXPECT_EQ(b.substr(1, 80), std::string(80, 'A'));
  EXPECT_EQ(Byte(b, 81), 0);  // the cut characters do not spill into the unused area

  h.name = "abc";
  // A length set explicitly is written unchanged, even when it does not match the name. This
  // allows headers with a wrong length byte to be built on purpose.
  h.nameLength = 200;
  b = RecorderHeaderBytes(h);
  EXPECT_EQ(Byte(b, 0), 200);
  EXPECT_EQ(b.substr(1, 3), "abc");
  EXPECT_TRUE(ZeroFrom(b, 4, 163));
}

TEST(SampleRecordBytes, FieldsAtTheirOffsets) {
  VitalSignSample s;
  s.time = 0xBEEF;
  s.heartRate = 72;
  s.cvp = -3;
  s.paop = 11;
  s.cardiacOutput = 5.25f;
  s.respRate = 10;
  s.fio2 = 33;
  s.agentIn = 1.5f;
  s.co2Et = 35.5f;
  s.reserved48 = 0xA5;
  s.pH = 7.4f;
  s.paco2 = 41;
  s.glucose = 104;
  s.reserved59 = 0x01020304;
  s.temperature = 36.6f;
  const std::string b = SampleRecordBytes(s, 7);
  ASSERT_EQ(b.size(), 69u);
  EXPECT_EQ(Byte(b, 0), 1);
  EXPECT_EQ(Byte(b, 1), 7);
  const std::string v = b.substr(2);  // offsets below are within the 67-byte sample
  EXPECT_EQ(v, VitalSignSampleBytes(s));
  EXPECT_EQ(ReadU16(v, 0), 0xBEEF);
  EXPECT_EQ(ReadU16(v, 2), 72);
  // 5.25f is 0x40A80000. The length 4 is passed because the literal starts with zero bytes and
  // would otherwise give an empty string.
  EXPECT_EQ(v.substr(20, 4), std::string("\x00\x00\xA8\x40", 4));  // 5.25f, low byte first
  EXPECT_EQ(ReadU16(v, 10), 0xFFFD);                               // two's complement
  EXPECT_EQ(ReadU16(v, 18), 11);
  EXPECT_EQ(ReadF32(v, 20), 5.25f);
  EXPECT_EQ(ReadU16(v, 24), 10);
  EXPECT_EQ(ReadU16(v, 34), 33);
  EXPECT_EQ(ReadF32(v, 36), 1.5f);
  // A field not set above, so it keeps its default of zero.
  EXPECT_EQ(ReadF32(v, 40), 0.0f);
  EXPECT_EQ(ReadF32(v, 44), 35.5f);
  // One byte wide, so the fields after it start at odd offsets: the sample is packed without
  // padding, 63 + 4 = 67 bytes.
  EXPECT_EQ(Byte(v, 48), 0xA5);
  EXPECT_EQ(ReadF32(v, 49), 7.4f);
  EXPECT_EQ(ReadU16(v, 53), 41);
  EXPECT_EQ(ReadU16(v, 57), 104);
  EXPECT_EQ(ReadI32(v, 59), 0x01020304);
  EXPECT_EQ(ReadF32(v, 63), 36.6f);
}

TEST(EventRecordBytes, LengthPrefixedAndCutAt255) {
  const std::string b = EventRecordBytes(2, 11, "Propofol 150 mg IV");
  // Type 2, subtype 11 and length 0x12, the 18 characters of the text.
  EXPECT_EQ(b, std::string("\x02\x0B\x12", 3) + "Propofol 150 mg IV");
  EXPECT_EQ(EventRecordBytes(6, 0, ""), std::string("\x06\x00\x00", 3));
  const std::string cut = EventRecordBytes(3, 0, std::string(300, 'x'));
  ASSERT_EQ(cut.size(), 3u + 255u);
  EXPECT_EQ(Byte(cut, 2), 255);
}

TEST(DrugFileBytes, TrailerPointsAtTheIndexAndEntriesLocateTheSeries) {
  const std::vector<DrugSeries> series = {
      {11, 60, {{0.004f, 0.001f}, {0.003f, 0.002f}, {0.002f, 0.0025f}}},
      {3, 300, {{0.01f, 0.005f}, {0.012f, 0.008f}}},
  };
  const std::string b = DrugFileBytes(3600, series);
  const std::int32_t p = ReadI32(b, b.size() - 4);
  // Five samples of two floats come first, so the index starts at 40, or 0x28. The index has 8
  // bytes of count and duration, then 16 for each series; the 4-byte trailer ends the file.
  ASSERT_EQ(p, 5 * 8);
  EXPECT_EQ(b.substr(b.size() - 4), std::string("\x28\x00\x00\x00", 4));
  ASSERT_EQ(b.size(), 40u + 8u + 2u * 16u + 4u);
  EXPECT_EQ(ReadI32(b, p), 2);
  EXPECT_EQ(ReadI32(b, p + 4), 3600);
  // The second field is the byte offset of the series' data: the first series has 3 samples of 8
  // bytes, so the second starts at 24. The last field is the sample count.
  const std::int32_t expected[2][4] = {{11, 0, 60, 3}, {3, 24, 300, 2}};
  for (int e = 0; e < 2; ++e)
    for (int f = 0; f < 4; ++f)
      EXPECT_EQ(ReadI32(b, p + 8 + 16 * e + 4 * f), expected[e][f])
          << "entry " << e << " field " << f;
  EXPECT_EQ(ReadF32(b, 8 + 4), 0.002f);  // second sample's effect value
  EXPECT_EQ(ReadF32(b, 24), 0.01f);      // first sample of the second series
}

TEST(DrugFileBytesRaw, WritesTheIndexAsGivenEvenWhenInconsistent) {
  const std::string data = DrugSamplesBytes({{1.0f, 2.0f}});
  // The count says 5 but one entry is given, and its values do not fit the data. They are written
  // as they are; the trailer alone is worked out, from the 8 bytes of data.
  const std::string b = DrugFileBytesRaw(data, 5, 0x12345, {{0x0104, 1000, -1, 9000}});
  ASSERT_EQ(b.size(), 8u + 8u + 16u + 4u);
  EXPECT_EQ(ReadI32(b, b.size() - 4), 8);
  EXPECT_EQ(ReadI32(b, 8), 5);
  EXPECT_EQ(ReadI32(b, 12), 0x12345);
  EXPECT_EQ(ReadI32(b, 16), 0x0104);
  EXPECT_EQ(ReadI32(b, 20), 1000);
  EXPECT_EQ(ReadI32(b, 24), -1);
  EXPECT_EQ(ReadI32(b, 28), 9000);
}

}  // namespace
