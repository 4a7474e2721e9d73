#pragma once
// rectool's own formats of a recording's data: CSV and aligned text. The programs' tables come
// from the recording library itself.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/output_file.hpp"
#include "recording/drug_file.hpp"
#include "recording/recorder_body.hpp"
#include "rectool/options.hpp"

namespace rectool {

// Header `time_s,clock` and the chosen signs' columns in the table's order, then a row per
// sample; LF line ends.
// A long table is made on up to `threads` threads and written in order.
void WriteVitalsCsv(const recording::RecorderBody& body, const SignSet& signs,
                    platform::ByteSink& sink, unsigned threads = 1);
// Header `time_s,time_min,plasma,effect,unit`, then a row per sample of the series. Times are
// worked out in double precision; concentrations are in the drug line's unit.
void WriteDrugCsv(const recording::DrugIndex& index, const recording::DrugSeries& series, int drug,
                  platform::ByteSink& sink, unsigned threads = 1);
// Which of a recording's events a table gives, and how: those `chosen` marks, a flag an event
// in file order (every event when null); each CSV row led by the field `file` when it is not
// empty, as a table of many recordings has it; the header only when `head`.
struct EventRows {
  const std::vector<bool>* chosen = nullptr;
  std::string_view file;
  bool head = true;
};
// Every event in file order with the time and clock of the sample before it.
void WriteEventsCsv(const recording::RecorderBody& body, platform::ByteSink& sink,
                    const EventRows& how = {});
void WriteEventsText(const recording::RecorderBody& body, platform::ByteSink& sink,
                     const EventRows& how = {});

// The unit of a drug as the CSV gives it: the drug line's unit without its blanks (" % " -> "%").
std::string_view CsvUnit(int drug);

}  // namespace rectool
