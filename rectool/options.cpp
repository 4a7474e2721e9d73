#include "rectool/options.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <exception>

#include "recording/drug_file.hpp"
#include "recording/nearest_name.hpp"
#include "recording/vital_signs.hpp"
#include "rectool/command_line.hpp"
#include "review_version.hpp"

namespace rectool {
namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char above 127 can be.
char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// A plain decimal number, all of the text.
std::optional<double> Number(std::string_view text) {
  double v = 0;
  const char* end = text.data() + text.size();
  if (text.empty() || text.front() == '+') return std::nullopt;
  // The fixed format stops at an exponent, so "1e3" leaves `at` short of the end and is refused.
  // from_chars also reads "inf" and "nan", which the isfinite test turns away. A leading '-' is
  // accepted; callers that need a positive number check for themselves.
  const auto [at, ec] = std::from_chars(text.data(), end, v, std::chars_format::fixed);
  if (ec != std::errc() || at != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

// "spo2", "abp_mean" or "abp" (its mean): the CSV column the bound is for.
std::optional<std::string> RangeColumn(std::string_view name) {
  const std::string folded = Folded(name);
  for (const recording::VitalSignFacts& f : recording::kVitalSigns) {
    // The last column stands for the whole sign: a sign with one column gives that one, and a
    // pressure gives its mean, so the mean has to stay last in the table.
    if (folded == f.key) return std::string(f.columns[f.ColumnCount() - 1]);
    for (std::size_t k = 0; k < f.ColumnCount(); ++k)
      if (folded == f.columns[k]) return std::string(f.columns[k]);
  }
  return std::nullopt;
}

// "hr, abp, ...": every sign's key in the table's order.
std::string SignKeys() {
  std::string keys;
  for (const recording::VitalSignFacts& f : recording::kVitalSigns) {
    if (!keys.empty()) keys += ", ";
    keys += f.key;
  }
  return keys;
}

// Without the blanks at either end.
std::string_view Trimmed(std::string_view text) {
  // Only the blank counts, not a tab. For "  hr " the first kept character is at 2 and the last at
  // 3, which gives a length of 2; text of nothing but blanks gives an empty view.
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// Small letters, and '-' for a blank: the form names are compared and keyed in.
std::string Folded(std::string_view text) {
  // Only blanks and case change, so "Nitrous Oxide" becomes "nitrous-oxide" while the underscore
  // of "abp_mean" stays.
  std::string folded;
  for (char c : text) folded += c == ' ' ? '-' : Lower(c);
  return folded;
}

std::vector<std::string_view> SplitList(std::string_view list) {
  std::vector<std::string_view> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    items.push_back(Trimmed(list.substr(start, comma - start)));
    if (comma == list.size()) return items;
    start = comma + 1;
  }
}

std::optional<std::vector<RangeBound>> ParseRanges(std::string_view text, std::string* bad) {
  std::vector<RangeBound> bounds;
  for (const std::string_view item : SplitList(text)) {
    const std::size_t op = item.find_first_of("<>");
    std::optional<std::string> column;
    std::optional<double> value;
    if (op != std::string_view::npos) {
      column = RangeColumn(item.substr(0, op));
      value = Number(item.substr(op + 1));
    }
    if (!column || !value) {
      if (bad != nullptr) *bad = std::string(item);
      return std::nullopt;
    }
    bounds.push_back({*column, item[op] == '<', *value});
  }
  return bounds;
}

std::optional<SignSet> ParseSigns(std::string_view list, std::string* error) {
  SignSet signs;
  for (const std::string_view name : SplitList(list)) {
    if (Folded(name) == "all") {
      signs.set();
    } else if (const std::optional<recording::VitalSign> sign = recording::FindVitalSign(name)) {
      signs.set(static_cast<std::size_t>(*sign));
    } else {
      if (error != nullptr)
        *error = "unknown vital sign '" + std::string(name) + "' (the nearest is '" +
                 std::string(recording::NearestVitalSignName(name)) +
                 "'; rectool signs lists them)";
      return std::nullopt;
    }
  }
  return signs;
}

int ParseDrug(std::string_view text) {
  // The limit of two digits keeps std::stoi from overflowing and lets "07" mean 7. A number
  // outside the drug range gives 0 at once, without being tried as a name.
  if (!text.empty() && text.size() <= 2 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const int number = std::stoi(std::string(text));
    return number >= recording::kFirstDrug && number <= recording::kLastDrug ? number : 0;
  }
  const std::string folded = Folded(text);
  // Both sides are folded, so case does not matter and a blank matches a '-'.
  for (int drug = recording::kFirstDrug; drug <= recording::kLastDrug; ++drug)
    if (Folded(recording::DrugTable(drug).name) == folded) return drug;
  return 0;
}

// "unknown drug 'NAME' (the nearest is 'KEY')", as an unknown sign is said.
std::string UnknownDrug(std::string_view name) {
  std::vector<std::string> keys;
  for (int drug = recording::kFirstDrug; drug <= recording::kLastDrug; ++drug)
    keys.push_back(DrugKey(drug));
  const std::vector<std::string_view> candidates(keys.begin(), keys.end());
  return "unknown drug '" + std::string(name) + "' (the nearest is '" +
         std::string(recording::NearestName(Folded(name), candidates)) + "')";
}

std::optional<std::vector<int>> ParseDrugs(std::string_view list, std::string& error) {
  std::vector<int> drugs;
  if (Folded(Trimmed(list)) == "none") return drugs;
  for (const std::string_view name : SplitList(list)) {
    const int drug = ParseDrug(name);
    if (drug == 0) {
      error = UnknownDrug(name);
      return std::nullopt;
    }
    if (std::find(drugs.begin(), drugs.end(), drug) == drugs.end()) drugs.push_back(drug);
  }
  return drugs;
}

std::string DrugKey(int drug) {
  // The same folded form that ParseDrug compares, so a key can be given back to it as a name.
  return Folded(recording::DrugTable(drug).name);
}

std::optional<double> ParseTime(std::string_view text) {
  // Digits with at most one point among them.
  const auto decimal = [](std::string_view digits) -> std::optional<double> {
    std::size_t points = 0, count = 0;
    for (char c : digits) {
      if (c == '.')
        ++points;
      else if (c >= '0' && c <= '9')
        ++count;
      else
        return std::nullopt;
    }
    if (count == 0 || points > 1) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return v;
  };
  const std::size_t first = text.find(':');
  if (first == std::string_view::npos) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    double unit = 1;
    for (const auto& [suffix, seconds] :
         {std::pair{std::string_view("min"), 60.0}, std::pair{std::string_view("h"), 3600.0},
          std::pair{std::string_view("s"), 1.0}}) {
      if (text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix) {
        text.remove_suffix(suffix.size());
        unit = seconds;
        break;
      }
    }
    const std::optional<double> v = decimal(text);
    return v ? std::optional<double>((negative ? -*v : *v) * unit) : std::nullopt;
  }
  // h:mm:ss, the seconds perhaps with a fraction.
  const std::size_t second = text.find(':', first + 1);
  if (second != first + 3) return std::nullopt;
  const std::string_view hours = text.substr(0, first), minutes = text.substr(first + 1, 2),
                         seconds = text.substr(second + 1);
  if (hours.find('.') != std::string_view::npos || minutes.find('.') != std::string_view::npos ||
      seconds.size() < 2 || seconds[0] == '.' || seconds[1] == '.')
    return std::nullopt;
  const std::optional<double> h = decimal(hours), m = decimal(minutes), s = decimal(seconds);
  if (!h || !m || !s || *m >= 60 || *s >= 60) return std::nullopt;
  return *h * 3600 + *m * 60 + *s;
}

std::string ReadTime(const char* option, const std::string& text, std::optional<double>& value) {
  if (text.empty()) return {};
  value = ParseTime(text);
  // Every time is one from the recording's start, so none comes before it.
  if (value && *value >= 0) return {};
  return std::string(option) +
         " takes a time: seconds (300, 12.5), h:mm:ss or a number with a unit (90s, 5min, 1h), "
         "not '" +
         text + "'";
}

std::string ReadWindow(const std::string& from, const std::string& to, std::optional<double>& start,
                       std::optional<double>& end) {
  std::string error = ReadTime("--from", from, start);
  if (error.empty()) error = ReadTime("--to", to, end);
  if (error.empty() && start && end && *end < *start) error = "--to must come after --from";
  return error;
}

// "1200x800", each side within reason for a figure.
bool ParseSize(std::string_view text, int& width, int& height) {
  // Splits at the first x, so in "1200x800x2" the second part is "800x2", which Number refuses.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return false;
  const std::optional<double> w = Number(text.substr(0, x)), h = Number(text.substr(x + 1));
  // The limits are tested before the casts, so the values are known to fit an int. "1200.0" passes
  // as a whole number and "1200.5" does not. On failure width and height keep what they held.
  if (!w || !h || *w != std::floor(*w) || *h != std::floor(*h) || *w < 200 || *w > 8000 ||
      *h < 150 || *h > 8000)
    return false;
  width = static_cast<int>(*w);
  height = static_cast<int>(*h);
  return true;
}

void AddRecording(CLI::App& command, RecordingOption& o) {
  command
      .add_option("REC", o.recording, "A recorder file: a path, or a name in Recorder/ in any case")
      ->required();
}

void AddRecordings(CLI::App& command, std::vector<std::string>& recordings) {
  command.add_option("REC", recordings,
                     "Recorder files as for vitals (default: every recording, newest first)");
}

void AddOutput(CLI::App& command, OutputOption& o) {
  command
      .add_option("-o,--output", o.output, "The file to write (default or '-': standard output)")
      ->type_name("FILE");
}

void AddFormat(CLI::App& command, std::string& format, const std::vector<std::string>& names) {
  format = names.front();
  command
      .add_option(
          "--format", format,
          "Output format: " + CLI::detail::join(names, ", ") + " (default " + names.front() + ")")
      ->check(CLI::IsMember(names))
      ->type_name("FORMAT");
}

Format FormatNamed(const std::string& name) {
  return name == "csv"     ? Format::Csv
         : name == "json"  ? Format::Json
         : name == "table" ? Format::Table
         : name == "edf"   ? Format::Edf
         : name == "bdf"   ? Format::Bdf
                           : Format::Text;
}

void AddSigns(CLI::App& command, std::string& signs) {
  command
      .add_option("--signs", signs,
                  "Comma-separated vital signs, any case: " + SignKeys() +
                      ", or all (the default); the CSV's column names too (abp_sys)")
      ->type_name("LIST");
}

void AddDrug(CLI::App& command, std::string& drug) {
  command
      .add_option("DRUG", drug,
                  "A drug's name, any case, '-' or a blank alike (propofol, nitrous-oxide), or "
                  "its number 1 to 27")
      ->required();
}

// The batch commands share how many recordings they do at once and the room they have.
void AddBudget(CLI::App& command, BudgetOptions& o) {
  command
      .add_option("--jobs", o.jobs,
                  "Recordings done at one time (default: every core rectool may run on)")
      ->check(CLI::Range(1u, 4096u))
      ->type_name("N");
  command
      .add_option("--memory", o.memory,
                  "Room for the recordings being read at one time, in bytes or with K, M or G "
                  "(default: a quarter of the memory, at most 1G); a larger recording is done "
                  "alone")
      ->transform(CLI::AsSizeValue(false).description(""))
      ->check(CLI::Validator(
          [](const std::string& bytes) {
            return bytes == "0" ? std::string("the room must be more than nothing") : std::string();
          },
          ""))
      ->type_name("SIZE");
}

std::string ReadSigns(const std::string& list, SignSet& signs) {
  std::string error;
  const std::optional<SignSet> set = ParseSigns(list, &error);
  if (set) signs = *set;
  return error;
}

std::string ReadDrug(const std::string& name, int& drug) {
  drug = ParseDrug(name);
  return drug == 0 ? UnknownDrug(name) : std::string();
}

namespace {

// The app with every command of the table, each with the object its options are read into, by
// the table's order; the global --dir is read into `dir`.
void AddCommands(CLI::App& app, std::string& dir, std::vector<AddedCommand>& commands) {
  app.set_version_flag("--version", std::string("rectool ") + review::kVersion);
  app.require_subcommand(1);
  app.fallthrough();
  app.add_option("--dir", dir, "The directory that holds Recorder/ (default: the current one)")
      ->type_name("DIR");
  for (const CommandEntry& entry : Commands())
    commands.push_back(entry.add(*app.add_subcommand(entry.name, entry.description)));
}

// Parses `args`; false when that ends the run, with `parsed` holding the answer.
bool ParseWords(CLI::App& app, const std::vector<std::string>& args, Parsed& parsed) {
  // CLI11 wants the arguments after the program's name, last first.
  std::vector<std::string> rest;
  if (args.size() > 1) rest.assign(args.rbegin(), args.rend() - 1);
  const auto answer = [&parsed](int code, std::string out, std::string err) {
    parsed.exitCode = code;
    parsed.out = std::move(out);
    parsed.err = std::move(err);
    return false;
  };
  const auto usageError = [&](const std::string& message) {
    return answer(2, "", "rectool: " + message + "\n\n" + app.help());
  };
  try {
    app.parse(rest);
  } catch (const CLI::CallForHelp&) {
    return answer(0, app.help(), "");
  } catch (const CLI::CallForAllHelp&) {
    return answer(0, app.help("", CLI::AppFormatMode::All), "");
  } catch (const CLI::CallForVersion& e) {
    return answer(0, std::string(e.what()) + "\n", "");
  } catch (const CLI::ExtrasError&) {
    // The words left over, in the order they were given.
    std::vector<std::string> left = app.remaining();
    for (const CLI::App* command : app.get_subcommands())
      for (const std::string& word : command->remaining()) left.push_back(word);
    return usageError("The following arguments were not expected: " + CLI::detail::join(left, " "));
  } catch (const CLI::ParseError& e) {
    // A word that names no command is left over rather than taken as one.
    const std::vector<std::string> left = app.remaining();
    if (app.get_subcommands().empty() && !left.empty() && left.front().rfind('-', 0) != 0)
      return usageError("unknown command '" + left.front() + "'");
    return usageError(e.what());
  }
  return true;
}

}  // namespace

Parsed ParseCommandLine(const std::vector<std::string>& args) {
  Parsed parsed;
  // The commands' options outlive the app that holds their addresses.
  std::string dir;
  std::vector<AddedCommand> commands;
  CLI::App app{
      "Every recording's data from the command line: the tables of drugdata and vsdata, "
      "CSV and JSON at full precision, event messages and plots.",
      "rectool"};
  AddCommands(app, dir, commands);
  if (!ParseWords(app, args, parsed)) return parsed;
  const std::string& name = app.get_subcommands().front()->get_name();
  const std::vector<CommandEntry>& entries = Commands();
  AddedCommand& chosen = commands[static_cast<std::size_t>(
      std::find_if(entries.begin(), entries.end(),
                   [&name](const CommandEntry& entry) { return name == entry.name; }) -
      entries.begin())];
  chosen.command->Common().dir = dir;
  parsed.usage = app.help();
  if (const std::string error = chosen.check(); !error.empty()) {
    parsed.exitCode = 2;
    parsed.err = "rectool: " + error + "\n\n" + parsed.usage;
    return parsed;
  }
  parsed.command = std::move(chosen.command);
  return parsed;
}

std::string ReadInterval(const std::string& text, double& interval) {
  const std::optional<double> parsed =
      text.find(':') == std::string::npos && !text.empty() && text.front() != '-' ? ParseTime(text)
                                                                                  : std::nullopt;
  if (!parsed || *parsed <= 0)
    return "--interval takes a positive number of seconds, not '" + text + "'";
  interval = *parsed;
  return {};
}

std::string ReadRanges(const std::vector<std::string>& texts, std::vector<RangeBound>& ranges) {
  for (const std::string& text : texts) {
    std::string bad;
    const std::optional<std::vector<RangeBound>> bounds = ParseRanges(text, &bad);
    if (!bounds) return "not a range bound: '" + bad + "' (such as spo2<90)";
    ranges.insert(ranges.end(), bounds->begin(), bounds->end());
  }
  return {};
}

}  // namespace rectool
