#pragma once
// EDF+ and BDF+ files, the exchange format of physiological recordings, written through EDFlib.
// The writer computes nothing of a recording: the caller gives the signals already on one grid
// (vital signs held from the sample before, drugs interpolated), the events as texts with their
// times, and the header's facts; this file chooses how each signal is stored and writes it.
//
// What the caller gives:
//   - step: the grid's step in seconds (at most 60, a data record's longest; a whole number of
//     10 microseconds), the grid starting at the recording's start;
//   - signals: for each CSV column, its name, its unit and one value per grid point, NaN (or an
//     infinity) where there is none;
//   - annotations: each event's time in seconds from the grid's start and its text in UTF-8;
//   - patient: the recording's name, as bytes (made ASCII here); start: its date and time.
// What it gets back: per signal, the label and unit as written, the range, the resolution and
// what was clipped, for `--info` and for messages; and notes to say, each a reason without the
// output's name, which the caller puts in front.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/output_file.hpp"

namespace rectool {

enum class EdfKind {
  Edf,  // EDF+: 16-bit samples
  Bdf,  // BDF+: 24-bit samples
};

struct EdfSignal {
  std::string label;  // the CSV column's name
  std::string unit;   // empty when it has none
  std::vector<double> values;
};

struct EdfAnnotation {
  double onset = 0;  // seconds from the grid's start
  std::string text;  // UTF-8
};

struct EdfDateTime {
  int year = 0;  // four digits
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

struct EdfInput {
  EdfKind kind = EdfKind::Edf;
  double step = 1;                 // seconds between grid points
  std::vector<EdfSignal> signals;  // at least one, all of one length, at least one value
  std::vector<EdfAnnotation> annotations;
  std::string patient;               // the recording's name
  std::optional<EdfDateTime> start;  // nothing: not known
};

// The digital limits written for every signal: the minimum stands for "no value", and finite
// values take the codes above it.
struct EdfDigitalRange {
  int min = 0;
  int max = 0;
};
EdfDigitalRange DigitalRange(EdfKind kind);

// The physical limits written in the header, each a number whose 8-character text is exact.
struct EdfRange {
  double min = 0;  // what the digital minimum, "no value", reads as
  double max = 0;
  double resolution = 0;  // one digital step
};

// The limits for a signal whose finite values lie in [lowest, highest] (lowest <= highest):
// every such value reads back within half a step, and none of them needs the digital minimum.
// The range is the tightest the 8 characters allow, but that the step is never finer than a
// billionth of the values' size, which no reader's double arithmetic could keep. Values beyond
// what 8 characters can span (-9999999 to 99999999) cannot be held and are clipped to the
// range.
EdfRange ChooseRange(double lowest, double highest, EdfKind kind);
// The same for a signal's values, non-finite ones left out; a signal without a finite value
// gets a range all the same.
EdfRange ChooseRange(const std::vector<double>& values, EdfKind kind);

struct EdfSignalReport {
  std::string label;  // as written: ASCII, at most 16 characters, unique in the file
  std::string unit;   // as written: ASCII, at most 8 characters
  EdfRange range;
  std::size_t clipped = 0;  // finite values beyond the range, written at its edge
  std::size_t missing = 0;  // values not finite, written as the digital minimum
};

struct EdfReport {
  std::vector<EdfSignalReport> signals;
  std::size_t annotations = 0;     // written
  std::vector<std::string> notes;  // what the caller should say about this output
};

// What WriteEdf would write, without writing it: for `--info`. Throws std::invalid_argument
// for an input no file can be made of (no signal, signals of different lengths, a step EDF
// cannot hold).
EdfReport PlanEdf(const EdfInput& input);

// Writes the file into `out` and says what was written. Throws std::invalid_argument as
// PlanEdf does, and std::runtime_error when EDFlib fails; nothing is written to `out` then.
EdfReport WriteEdf(const EdfInput& input, platform::ByteSink& out);

}  // namespace rectool
