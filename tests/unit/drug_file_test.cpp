// The drug data file: its index, the reading of one series, and the time base.
#include "recording/drug_file.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "drugview/drug_file.hpp"
#include "drugview/drug_list_panel.hpp"
#include "drugview/drugdata_program.hpp"
#include "platform/alloc.hpp"
#include "platform/files.hpp"
#include "tests/support/held_series.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

using Samples = std::vector<std::pair<float, float>>;

// Checks the drug file reader from raw bytes to finished samples. Most tests build a file image
// with the samples helpers, pass it to Read, which opens it in memory and fills drugIndex, and
// then call Load, which uses that index to fetch one series into drugSeries. Read must come before
// Load, since Load takes its positions and counts from the index last read. Other tests go through
// real files, by path or through DrugDataFile, and the last ones cover the reset of the viewer's
// globals, the time calculations and the table of drugs.
class DrugFileTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::FailAllocationsFrom(0); }
  // Repeated here because a failed ASSERT leaves the test body early, and the allocation failure
  // it had switched on would otherwise reach later tests.
  void TearDown() override { platform::FailAllocationsFrom(0); }
  // Reads the index of `bytes`; they stay the open file for loads.
  void Read(std::string bytes) {
    image = std::move(bytes);
    file.OpenMemory(image);
    drugIndex = recording::ReadDrugIndex(file);
  }
  // Reads a series; what was held before is given back whatever the outcome.
  recording::SeriesFailure Load(int drug) {
    recording::DrugSeriesResult read = recording::ReadDrugSeries(file, drugIndex, drug);
    // The move happens on failure too, so drugSeries then takes whatever the failed read returned
    // and cannot keep the previous drug's samples.
    drugSeries = std::move(read.series);
    return read.failure;
  }
  int PresentCount() const {
    int n = 0;
    for (bool p : drugIndex.present) n += p;
    return n;
  }
  // One series of `count` zero samples for `drug` in a recording of `length` seconds.
  static std::string OneDrug(std::int32_t length, std::int32_t drugField, std::int32_t start,
                             int count) {
    // Each sample is a pair of floats, 8 bytes, so the index of such a file begins at 8 times
    // count.
    return samples::DrugFileBytes(
        length, {{drugField, start, Samples(static_cast<std::size_t>(count), {0.0f, 0.0f})}});
  }
  std::string image;
  platform::ByteFile file;
  recording::DrugIndex drugIndex;
  recording::DrugSeries drugSeries;
};

TEST_F(DrugFileTest, ReadsEveryFieldOfAnEntry) {
  Read(samples::DrugFileBytes(600, {{16, 30, {{1, 2}, {3, 4}, {5, 6}}}, {2, 0, {{7, 8}, {9, 0}}}}));
  EXPECT_EQ(drugIndex.recordingLength, 600);
  EXPECT_TRUE(drugIndex.present[16]);
  EXPECT_EQ(drugIndex.position[16], 0);
  EXPECT_EQ(drugIndex.startTime[16], 30);
  EXPECT_EQ(drugIndex.count[16], 3);
  EXPECT_TRUE(drugIndex.present[2]);
  // The series lie in the order given: drug 16 takes three samples of 8 bytes, so drug 2 begins at
  // byte 24.
  EXPECT_EQ(drugIndex.position[2], 24);
  EXPECT_EQ(drugIndex.count[2], 2);
  EXPECT_EQ(PresentCount(), 2);
  EXPECT_EQ(drugIndex.position[1], -1);  // no entry
}

// One index entry with the raw fields as stored, and what the reader must make of it. The raw
// drugField and the resulting drug are kept apart because the reader narrows the field: 0x7700 +
// 16 lands in row 16, while 255 becomes -1 and lands nowhere.
struct PresenceCase {
  const char* what;
  std::int32_t lengthField;
  std::int32_t drugField;
  std::int32_t position;
  std::int32_t start;
  std::int32_t count;
  int drug;  // the row the entry lands in, or -1 when it lands nowhere
  bool present;
};

class DrugPresence : public DrugFileTest, public ::testing::WithParamInterface<PresenceCase> {};

TEST_P(DrugPresence, DecidesFromTheEntry) {
  const PresenceCase& c = GetParam();
  // Room for a series of up to 4 samples at offset 0.
  Read(samples::DrugFileBytesRaw(std::string(32, '\0'), 1, c.lengthField,
                                 {{c.drugField, c.position, c.start, c.count}}));
  // An entry with a valid drug number leaves its count in the index even when the drug is judged
  // absent, so present has to be consulted before count is used. With drug at -1 there is no row
  // to look at, and only the total below is checked.
  if (c.drug >= 0) {
    EXPECT_EQ(drugIndex.present[static_cast<std::size_t>(c.drug)], c.present);
    EXPECT_EQ(drugIndex.count[static_cast<std::size_t>(c.drug)], c.count);
  }
  EXPECT_EQ(PresentCount(), c.present ? 1 : 0);
}

// The file is 60 bytes long: 32 of samples, 8 of index header, 16 for the entry and 4 of trailer.
// A count of 7 needs 56 bytes and fits, though it runs into the index, while 8 needs 64 and does
// not. The largest count times 8 would wrap to -8 in 32 bits, so that case also catches a size
// check done in too narrow a type.
INSTANTIATE_TEST_SUITE_P(
    Entries, DrugPresence,
    ::testing::Values(
        PresenceCase{"TwoSamples", 600, 11, 0, 0, 2, 11, true},
        PresenceCase{"OneSample", 600, 11, 0, 0, 1, 11, false},
        PresenceCase{"StartAtTheLength", 600, 11, 0, 600, 4, 11, true},
        PresenceCase{"StartPastTheLength", 600, 11, 0, 601, 4, 11, false},
        PresenceCase{"NegativeStart", 600, 11, 0, -1, 4, 11, false},
        PresenceCase{"NegativePosition", 600, 11, -8, 0, 2, 11, false},
        // Only the low 16 bits of the length count: 0x10000 is a length of 0, and 0x10258 is 600.
        PresenceCase{"LengthLow16BitsZero", 0x10000, 11, 0, 0, 2, -1, false},
        PresenceCase{"LengthHighBitsIgnored", 0x10258, 11, 0, 600, 2, 11, true},
        PresenceCase{"LengthIsUnsigned", 0xFFFF, 11, 0, 65535, 2, 11, true},
        // Only the low byte of the drug field counts, as a signed number.
        PresenceCase{"DrugFieldHighBytesIgnored", 600, 0x7700 + 16, 0, 0, 2, 16, true},
        PresenceCase{"DrugZeroIsStored", 600, 0, 0, 0, 2, 0, true},
        PresenceCase{"DrugTwentyEightIsStored", 600, 28, 0, 0, 2, 28, true},
        PresenceCase{"DrugTwentyNineIgnored", 600, 29, 0, 0, 2, -1, false},
        PresenceCase{"LowByte128Ignored", 600, 128 + 3, 0, 0, 2, -1, false},
        PresenceCase{"LowByte255Ignored", 600, 255, 0, 0, 2, -1, false},
        // Damaged: the series must lie within the file.
        PresenceCase{"SeriesEndsAtTheFileEnd", 600, 11, 0, 0, 7, 11, true},
        PresenceCase{"SeriesRunsPastTheEnd", 600, 11, 0, 0, 8, 11, false},
        PresenceCase{"HugeCount", 600, 11, 0, 0, std::numeric_limits<std::int32_t>::max(), 11,
                     false},
        PresenceCase{"PositionPastTheEnd", 600, 11, 1 << 30, 0, 2, 11, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(DrugFileTest, NoEntriesCountWhenTheCountIsZeroOrLess) {
  // The smallest 32-bit value is included because negating it or subtracting from it overflows.
  // The header is still read in each case, which is why the recording length stays 600.
  for (std::int32_t entryCount : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    Read(samples::DrugFileBytesRaw(std::string(16, '\0'), entryCount, 600, {{11, 0, 0, 2}}));
    EXPECT_EQ(PresentCount(), 0) << entryCount;
    EXPECT_EQ(drugIndex.count[11], 0) << entryCount;
    EXPECT_EQ(drugIndex.recordingLength, 600) << entryCount;
  }
}

TEST_F(DrugFileTest, ALaterEntryForTheSameDrugReplacesTheEarlier) {
  // The second entry has one sample, too few for a present drug, so it must also clear the flag
  // that the first entry's four samples had set. The next file reverses the order, so the flag has
  // to follow the last entry both ways.
  Read(samples::DrugFileBytesRaw(std::string(32, '\0'), 2, 600, {{16, 0, 0, 4}, {16, 8, 100, 1}}));
  EXPECT_FALSE(drugIndex.present[16]);
  EXPECT_EQ(drugIndex.position[16], 8);
  EXPECT_EQ(drugIndex.startTime[16], 100);
  EXPECT_EQ(drugIndex.count[16], 1);

  Read(samples::DrugFileBytesRaw(std::string(32, '\0'), 2, 600, {{16, 0, 0, 1}, {16, 8, 100, 3}}));
  EXPECT_TRUE(drugIndex.present[16]);
  EXPECT_EQ(drugIndex.position[16], 8);
}

TEST_F(DrugFileTest, ReadingStopsAtTheLastWholeEntry) {
  // Three entries claimed, two present: the trailer follows the second and is no entry.
  Read(samples::DrugFileBytesRaw(std::string(16, '\0'), 3, 600, {{11, 0, 0, 2}, {14, 0, 0, 2}}));
  EXPECT_TRUE(drugIndex.present[11]);
  EXPECT_TRUE(drugIndex.present[14]);
  EXPECT_EQ(PresentCount(), 2);

  // An entry count of 2^31 - 1 reads what there is and no more.
  Read(samples::DrugFileBytesRaw(std::string(16, '\0'), std::numeric_limits<std::int32_t>::max(),
                                 600, {{11, 0, 0, 2}}));
  EXPECT_EQ(PresentCount(), 1);
}

TEST_F(DrugFileTest, DamagedIndexHoldsNoDrug) {
  const std::string good = OneDrug(600, 11, 0, 2);
  // Two samples of 8 bytes come first, so the index header begins at byte 16.
  const std::size_t indexAt = 16;
  // Swaps the last four bytes, which hold the offset of the index, for p and leaves the rest of
  // the file intact.
  auto withTrailer = [&](std::int32_t p) {
    std::string bytes = good.substr(0, good.size() - 4);
    samples::AppendI32(bytes, p);
    return bytes;
  };
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"trailer only", withTrailer(0).substr(good.size() - 4)},
      {"shorter than trailer and header", std::string(11, '\0')},
      {"trailer past the end", withTrailer(static_cast<std::int32_t>(good.size()))},
      {"header would run past the end", withTrailer(static_cast<std::int32_t>(good.size()) - 7)},
      {"negative trailer", withTrailer(-1)},
      {"most negative trailer", withTrailer(std::numeric_limits<std::int32_t>::min())},
      {"cut inside the entry", good.substr(0, indexAt + 8 + 10)},
  };
  for (const auto& [what, bytes] : cases) {
    Read(bytes);
    EXPECT_EQ(PresentCount(), 0) << what;
  }
  // Control case: the same helper with the right offset gives a readable file, so the zero counts
  // above come from the damage and not from the way the bytes were put together.
  Read(withTrailer(static_cast<std::int32_t>(indexAt)));
  EXPECT_EQ(PresentCount(), 1) << "the well-formed file";
}

using recording::SeriesFailure;

TEST_F(DrugFileTest, LoadsTheSeriesOfAPresentDrug) {
  Read(samples::DrugFileBytes(
      600, {{14, 0, {{9, 9}, {9, 9}}}, {16, 60, {{0.5f, -1.0f}, {2.0f, 3.0f}, {1e-6f, 7.0f}}}}));
  ASSERT_EQ(Load(16), SeriesFailure::kNone);
  EXPECT_EQ(drugSeries.loadedDrug, 16);
  // Three samples of two 4-byte floats make 24 bytes. At counts from 1, so At(3) is the last
  // sample.
  EXPECT_EQ(drugSeries.bufferBytes, 24u);
  EXPECT_EQ(drugSeries.Count(), 3u);
  EXPECT_EQ(drugSeries.At(1).plasma, 0.5f);
  EXPECT_EQ(drugSeries.At(1).effect, -1.0f);
  EXPECT_EQ(drugSeries.At(3).plasma, 1e-6f);
  EXPECT_EQ(drugSeries.At(3).effect, 7.0f);

  ASSERT_EQ(Load(14), SeriesFailure::kNone);
  EXPECT_EQ(drugSeries.loadedDrug, 14);
  EXPECT_EQ(drugSeries.At(2).effect, 9.0f);
}

// 8191 samples take 65528 bytes and one more reaches 65536, beyond a 16-bit size. The 100000
// samples here need 800000 bytes, and the values read back on both sides of that bound show that
// no offset wraps. Whole numbers of this size are exact in a float, so plain equality will do.
TEST_F(DrugFileTest, LoadsMoreThan8191Samples) {
  Samples many(100000);
  for (std::size_t i = 0; i < many.size(); ++i)
    many[i] = {static_cast<float>(i), -static_cast<float>(i)};
  Read(samples::DrugFileBytes(3600, {{11, 0, many}}));
  ASSERT_EQ(Load(11), SeriesFailure::kNone);
  EXPECT_EQ(drugSeries.bufferBytes, 800000u);
  EXPECT_EQ(drugSeries.At(8192).plasma, 8191.0f);
  EXPECT_EQ(drugSeries.At(100000).effect, -99999.0f);
}

TEST_F(DrugFileTest, AFailedLoadHoldsNothingAndSaysWhy) {
  Read(samples::DrugFileBytes(600, {{14, 0, {{1, 1}, {2, 2}}}, {16, 0, {{3, 3}, {4, 4}}}}));
  // A loadedDrug of 0 means that no series is held. Every failure must leave that state, whatever
  // was loaded before.
  auto failsWith = [&](int drug, SeriesFailure why) {
    EXPECT_EQ(Load(drug), why) << drug;
    EXPECT_EQ(drugSeries.loadedDrug, 0) << drug;
    EXPECT_EQ(drugSeries.samples, nullptr) << drug;
  };
  failsWith(11, SeriesFailure::kNotPresent);
  // The index has rows 0 to 28, so -1 and 29 lie just outside it and must be refused before any
  // row is read.
  failsWith(-1, SeriesFailure::kNotPresent);
  failsWith(29, SeriesFailure::kNotPresent);

  // An argument of 1 makes allocations fail from the first one on, and 0 lets them succeed again.
  platform::FailAllocationsFrom(1);
  failsWith(16, SeriesFailure::kOutOfMemory);
  platform::FailAllocationsFrom(0);

  // The file has shrunk since its index was read, or has become empty.
  const std::string shorter = image.substr(0, 20);
  // Drug 16's series fills bytes 16 to 31, so a file of 20 bytes ends 4 bytes into it. The index
  // is deliberately not read again, as the old one still claims the full series.
  file.OpenMemory(shorter);
  failsWith(16, SeriesFailure::kCut);
  file.OpenMemory("");
  failsWith(14, SeriesFailure::kCannotOpen);

  // An index put together by hand that claims what no file can hold.
  file.OpenMemory(image);
  // The changes go into a copy, so each bad value is tried against an otherwise valid index and an
  // intact file.
  recording::DrugIndex made = drugIndex;
  made.count[14] = -3;
  EXPECT_EQ(recording::ReadDrugSeries(file, made, 14).failure, SeriesFailure::kNotPresent);
  made.count[14] = 2;
  made.position[14] = -8;
  EXPECT_EQ(recording::ReadDrugSeries(file, made, 14).failure, SeriesFailure::kNotPresent);

  EXPECT_EQ(recording::SeriesFailureMessage(SeriesFailure::kOutOfMemory, "DCASE1.DAT"),
            "Out of memory!");
  EXPECT_EQ(recording::SeriesFailureMessage(SeriesFailure::kCannotOpen, "DCASE1.DAT"),
            "Cannot open DCASE1.DAT !");
}

TEST_F(DrugFileTest, ReadsByHostPath) {
  testsupport::WorkDir dir;
  dir.Write("DCASE1.DAT", samples::DrugFileBytes(600, {{16, 0, {{3, 3}, {4, 4}}}}));
  const std::string path = (dir.path() / "DCASE1.DAT").string();
  const recording::DrugIndex index = recording::ReadDrugIndex(path);
  EXPECT_EQ(recording::UsableDrugs(index), std::vector<int>{16});
  const recording::DrugSeriesResult read = recording::ReadDrugSeries(path, index, 16);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.series.At(2).plasma, 4.0f);

  const std::string missing = (dir.path() / "DNONE.DAT").string();
  // A missing file gives an empty index without an error of its own. The cause shows only when a
  // series is asked for with an index that lists the drug, as on the next line.
  EXPECT_TRUE(recording::UsableDrugs(recording::ReadDrugIndex(missing)).empty());
  EXPECT_EQ(recording::ReadDrugSeries(missing, index, 16).failure, SeriesFailure::kCannotOpen);
}

// Read whole at one go, the file gives its index and series as it was when read, whatever
// becomes of it after; without room for its bytes, they come from the open file instead.
TEST_F(DrugFileTest, ReadsAWholeFileOnce) {
  testsupport::WorkDir dir;
  const std::string bytes =
      samples::DrugFileBytes(600, {{14, 0, {{1, 1}, {2, 2}}}, {16, 60, {{3, 3}, {4, 4}, {5, 6}}}});
  dir.Write("DCASE1.DAT", bytes);
  const std::string path = (dir.path() / "DCASE1.DAT").string();
  // The first pass has memory for the whole file and the second has not. Both must end with the
  // same index and series.
  for (const bool room : {true, false}) {
    SCOPED_TRACE(room ? "whole" : "no room for the bytes");
    recording::DrugDataFile drugs;
    ASSERT_TRUE(drugs.Open(path));
    EXPECT_EQ(drugs.Size(), static_cast<std::int64_t>(bytes.size()));
    EXPECT_TRUE(recording::UsableDrugs(drugs.Index()).empty());  // nothing read yet
    // Set only after Open has succeeded, so that the failure falls on Read.
    if (!room) platform::FailAllocationsFrom(1);
    drugs.Read();
    EXPECT_EQ(recording::UsableDrugs(drugs.Index()), (std::vector<int>{14, 16}));
    EXPECT_EQ(drugs.Index().startTime[16], 60);
    if (!room) {
      // The index was still read, but a series needs memory of its own, so it fails until
      // allocations work again. The same object then delivers it without another Open or Read.
      EXPECT_EQ(drugs.Series(16).failure, SeriesFailure::kOutOfMemory);
      platform::FailAllocationsFrom(0);
    } else {
      // With the file now empty on disk, the series below can only come from the bytes held in
      // memory.
      dir.Write("DCASE1.DAT", "");  // what was read stays
    }
    const recording::DrugSeriesResult read = drugs.Series(16);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.series.Count(), 3u);
    EXPECT_EQ(read.series.At(3).effect, 6.0f);
    EXPECT_EQ(drugs.Series(11).failure, SeriesFailure::kNotPresent);
    // Puts the contents back for the second pass, which opens the same path.
    dir.Write("DCASE1.DAT", bytes);
  }
  recording::DrugDataFile missing;
  EXPECT_FALSE(missing.Open((dir.path() / "DNONE.DAT").string()));
  missing.Read();
  EXPECT_TRUE(recording::UsableDrugs(missing.Index()).empty());
  // Nothing was opened, so the index is empty and the drug counts as not present; the answer is
  // not kCannotOpen.
  EXPECT_EQ(missing.Series(16).failure, SeriesFailure::kNotPresent);
}

TEST_F(DrugFileTest, ReadsDifferentFilesOnSeveralThreadsAtOnce) {
  testsupport::WorkDir dir;
  std::vector<std::string> paths;
  for (int f = 0; f < 4; ++f) {
    Samples series(5000);
    for (std::size_t i = 0; i < series.size(); ++i)
      series[i] = {static_cast<float>(f * 10000 + static_cast<int>(i)), static_cast<float>(f)};
    const std::string name = "D" + std::to_string(f) + ".DAT";
    dir.Write(name, samples::DrugFileBytes(600 + f, {{11 + f, f, series}}));
    paths.push_back((dir.path() / name).string());
  }
  // Each thread writes only its own element, so no lock is needed, and the totals are read after
  // every thread has been joined. A vector of bool would not do, since its neighbouring elements
  // can share a byte.
  std::vector<int> wrong(8, 0);
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        // Thread and round together pick the file, so each thread goes through all four, and
        // threads 0 and 4 take the same one in the same round.
        const int f = (t + round) % 4;
        const recording::DrugIndex index = recording::ReadDrugIndex(paths[f]);
        const recording::DrugSeriesResult read = recording::ReadDrugSeries(paths[f], index, 11 + f);
        // Each file has its own length, drug number and values, so data mixed up between threads
        // shows. For f = 2 the length is 602, the drug is 13 and sample 4321 holds 24320.
        wrong[t] += index.recordingLength != 600 + f || !read.ok() || read.series.Count() != 5000 ||
                    read.series.At(4321).plasma != static_cast<float>(f * 10000 + 4320);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

TEST_F(DrugFileTest, UsableDrugsAreTheRealDrugsInNumberOrder) {
  // Drugs 0 and 28 name no drug and are never offered, whatever the index says.
  Read(samples::DrugFileBytes(600, {{28, 0, {{1, 1}, {1, 1}}},
                                    {16, 0, {{1, 1}, {1, 1}}},
                                    {0, 0, {{1, 1}, {1, 1}}},
                                    {2, 0, {{1, 1}, {1, 1}}},
                                    {11, 0, {{1, 1}}}}));
  // Drug 11 is missing because a single sample does not make it present. The others come out
  // sorted although 16 was stored before 2.
  EXPECT_EQ(recording::UsableDrugs(drugIndex), (std::vector<int>{2, 16}));
}

TEST(DrugDataProgram, LoadingForgetsTheSeriesTheDrugsAndThePick) {
  testsupport::HeldSeries held;
  ASSERT_TRUE(held.Hold(16, 600, 0, {{1, 1}, {2, 2}}));
  // Cell (3, 2) stands for drug 16, the one held, so the series, the index and the pick are all
  // set before the reset.
  drugview::DrugCellAt(3, 2).selected = true;
  drugview::DrugDataProgram().resetForLoading();
  EXPECT_EQ(drugview::drugSeries.loadedDrug, 0);
  EXPECT_EQ(drugview::drugSeries.samples, nullptr);
  EXPECT_EQ(drugview::drugIndex.recordingLength, 0);
  EXPECT_TRUE(recording::UsableDrugs(drugview::drugIndex).empty());
  // A position of -1 marks a drug without an entry, since 0 is a valid offset.
  EXPECT_EQ(drugview::drugIndex.position[16], -1);
  EXPECT_EQ(drugview::drugIndex.count[16], 0);
  EXPECT_FALSE(drugview::DrugCellAt(3, 2).selected);
}

// Times are in minutes: first is start / 60 and step is (length - start) / (60 * count). The
// division is by the count, not by count - 1, so the last sample falls one step before the end:
// 600 s over 4 samples puts them at 0, 2.5, 5 and 7.5 minutes.
TEST_F(DrugFileTest, TimeBase) {
  struct Case {
    std::int32_t length, start, count;
    float first, step;
  };
  for (const Case& c : {Case{600, 0, 4, 0.0f, 2.5f},             // 600 s over 4 samples
                        Case{3600, 90, 2, 1.5f, 29.25f},         // (3600 - 90) / 120
                        Case{600, 600, 5, 10.0f, 0.0f},          // starting at the end: no step
                        Case{599, 0, 3, 0.0f, 599.0f / 180}}) {  // 3.3277...
    Read(OneDrug(c.length, 11, c.start, c.count));
    const recording::TimeBase t = recording::TimeBaseOf(drugIndex, 11);
    EXPECT_EQ(t.first, c.first) << c.length << " " << c.start;
    EXPECT_EQ(t.step, c.step) << c.length << " " << c.start;
  }
}

TEST_F(DrugFileTest, SampleSecondsAreWorkedOutNotAccumulated) {
  // 599 s over 3 samples: 0, 199.333..., 398.666...; from 60 s of 600 over 4 steps of 135.
  Read(OneDrug(599, 11, 0, 3));
  EXPECT_EQ(recording::SampleSeconds(drugIndex, 11, 1), 0.0);
  EXPECT_EQ(recording::SampleSeconds(drugIndex, 11, 3), 1198.0 / 3);
  Read(OneDrug(600, 11, 60, 4));
  EXPECT_EQ(recording::SampleSeconds(drugIndex, 11, 1), 60.0);
  // The fourth sample is three steps after the start: 60 + 3 * 135 = 465 s, one step short of the
  // 600 s length.
  EXPECT_EQ(recording::SampleSeconds(drugIndex, 11, 4), 465.0);
}

TEST(DrugTable, NamesUnitsAndFactors) {
  // The trailing blanks belong to the stored name, so the comparison must include them.
  EXPECT_EQ(recording::DrugTable(0).name, "No Drug  ");
  EXPECT_EQ(recording::DrugTable(28).unit, "No units");
  EXPECT_EQ(recording::DrugTable(2).unit, " % ");
  EXPECT_EQ(recording::DrugTable(16).unit, "mcg/cc");
  EXPECT_EQ(recording::DrugTable(5).name, "Methohexital");
  // The factors keep more digits than a double has.
  EXPECT_NE(recording::DrugTable(1).displayFactor, static_cast<long double>(55.55));
  // The L suffix matters: without it the literal would be rounded to double first, and widening it
  // afterwards does not bring the lost digits back.
  EXPECT_EQ(recording::DrugTable(1).displayFactor, 55.55L);
  EXPECT_EQ(recording::DrugTable(3).displayFactor, 71.43L);
  EXPECT_EQ(recording::DrugTable(4).displayFactor, 212.76L);
  EXPECT_EQ(recording::DrugTable(2).displayFactor, 43.5L);
  // A factor of one leaves the stored values of these drugs unchanged for display.
  for (int d = 5; d <= 28; ++d) EXPECT_EQ(recording::DrugTable(d).displayFactor, 1.0L) << d;
}

}  // namespace
