#include "rectool/options.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <tuple>

#include "recording/drug_file.hpp"
#include "recording/vital_signs.hpp"
#include "review_version.hpp"

namespace rectool {
namespace {

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Small letters, and '-' for a blank: the form names are compared and keyed in.
std::string Folded(std::string_view text) {
  std::string folded;
  for (char c : text) folded += c == ' ' ? '-' : Lower(c);
  return folded;
}

// A plain decimal number, all of the text.
std::optional<double> Number(std::string_view text) {
  double v = 0;
  const char* end = text.data() + text.size();
  if (text.empty() || text.front() == '+') return std::nullopt;
  const auto [at, ec] = std::from_chars(text.data(), end, v, std::chars_format::fixed);
  if (ec != std::errc() || at != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

// "spo2", "abp_mean" or "abp" (its mean): the CSV column the bound is for.
std::optional<std::string> RangeColumn(std::string_view name) {
  const std::string folded = Folded(name);
  for (const recording::VitalSignFacts& f : recording::kVitalSigns) {
    if (folded == f.key) return std::string(f.columns[f.ColumnCount() - 1]);
    for (std::size_t k = 0; k < f.ColumnCount(); ++k)
      if (folded == f.columns[k]) return std::string(f.columns[k]);
  }
  return std::nullopt;
}

// "1200x800", each side within reason for a figure.
bool ParseSize(std::string_view text, int& width, int& height) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return false;
  const std::optional<double> w = Number(text.substr(0, x)), h = Number(text.substr(x + 1));
  if (!w || !h || *w != std::floor(*w) || *h != std::floor(*h) || *w < 200 || *w > 8000 ||
      *h < 150 || *h > 8000)
    return false;
  width = static_cast<int>(*w);
  height = static_cast<int>(*h);
  return true;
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
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::optional<double> ParseMinutes(std::string_view text) {
  if (text.find(':') != std::string_view::npos) {
    const std::optional<double> seconds = ParseTime(text);
    if (!seconds) return std::nullopt;
    return *seconds / 60;
  }
  const std::optional<double> minutes = Number(text);
  if (!minutes || *minutes < 0) return std::nullopt;
  return minutes;
}

std::optional<std::vector<RangeBound>> ParseRanges(std::string_view text, std::string* bad) {
  std::vector<RangeBound> bounds;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view item = text.substr(start, comma - start);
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
    if (comma == text.size()) return bounds;
    start = comma + 1;
  }
}

std::optional<SignSet> ParseSigns(std::string_view list, std::string* error) {
  SignSet signs;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string_view name = Trimmed(list.substr(start, comma - start));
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
    if (comma == list.size()) return signs;
    start = comma + 1;
  }
}

int ParseDrug(std::string_view text) {
  if (!text.empty() && text.size() <= 2 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const int number = std::stoi(std::string(text));
    return number >= recording::kFirstDrug && number <= recording::kLastDrug ? number : 0;
  }
  const std::string folded = Folded(text);
  for (int drug = recording::kFirstDrug; drug <= recording::kLastDrug; ++drug)
    if (Folded(recording::DrugTable(drug).name) == folded) return drug;
  return 0;
}

std::string DrugKey(int drug) {
  return Folded(recording::DrugTable(drug).name);
}

namespace {

// A number of seconds of --interval, --before or --after: finite and not negative (for the
// interval above zero).
bool ParseSeconds(const std::string& option, const std::string& text, bool positive, double& v,
                  std::string& error) {
  const std::optional<double> parsed =
      text.find(':') == std::string::npos && !text.empty() && text.front() != '-' ? ParseTime(text)
                                                                                  : std::nullopt;
  if (!parsed || (positive && *parsed <= 0)) {
    error = option + " takes " + (positive ? "a positive" : "a") + " number of seconds, not '" +
            text + "'";
    return false;
  }
  v = *parsed;
  return true;
}

bool ParseDatasetValues(Options& o, const std::string& drugs, const std::string& interval,
                        const std::string& from, const std::string& to, const std::string& before,
                        const std::string& after, std::string& error) {
  const std::string folded = Folded(Trimmed(drugs));
  o.allDrugs = folded == "all";
  if (!o.allDrugs && folded != "none") {
    std::array<bool, recording::kDrugCount> chosen{};
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = std::min(drugs.find(',', start), drugs.size());
      const std::string_view name = Trimmed(std::string_view(drugs).substr(start, comma - start));
      const int drug = ParseDrug(name);
      if (drug == 0) {
        error = "unknown drug '" + std::string(name) + "'";
        return false;
      }
      chosen[static_cast<std::size_t>(drug)] = true;
      if (comma == drugs.size()) break;
      start = comma + 1;
    }
    for (int drug = recording::kFirstDrug; drug <= recording::kLastDrug; ++drug)
      if (chosen[static_cast<std::size_t>(drug)]) o.drugs.push_back(drug);
  }
  if (!interval.empty() && !ParseSeconds("--interval", interval, true, o.interval, error))
    return false;
  for (const auto& [option, text, value] :
       {std::tuple{"--from", &from, &o.from}, std::tuple{"--to", &to, &o.to}}) {
    if (text->empty()) continue;
    *value = ParseTime(*text);
    if (!*value) {
      error = std::string(option) + " takes seconds or h:mm:ss, not '" + *text + "'";
      return false;
    }
  }
  return ParseSeconds("--before", before, false, o.before, error) &&
         ParseSeconds("--after", after, false, o.after, error);
}

}  // namespace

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
    if (text.empty() || text.front() != '-') return decimal(text);
    const std::optional<double> v = decimal(text.substr(1));
    return v ? std::optional<double>(-*v) : std::nullopt;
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

Parsed ParseCommandLine(const std::vector<std::string>& args) {
  Parsed parsed;
  Options& o = parsed.options;
  std::map<std::string, std::string> formats;  // by command; the chosen command's is read
  std::string signs = "all";
  std::string drug;

  CLI::App app{
      "Every recording's data from the command line: the tables of drugdata and vsdata, "
      "CSV and JSON at full precision, event messages and plots.",
      "rectool"};
  app.set_version_flag("--version", std::string("rectool ") + review::kVersion);
  app.require_subcommand(1);
  app.fallthrough();
  app.add_option("--dir", o.dir, "The directory that holds Recorder/ (default: the current one)")
      ->type_name("DIR");

  const auto addFormat = [&formats](CLI::App* command, std::vector<std::string> names) {
    const std::string description =
        "Output format: " + CLI::detail::join(names, ", ") + " (default " + names.front() + ")";
    std::string& format = formats[command->get_name()];
    format = names.front();
    command->add_option("--format", format, description)
        ->check(CLI::IsMember(names))
        ->type_name("FORMAT");
  };
  const auto addRecording = [&o](CLI::App* command) {
    command
        ->add_option("REC", o.recording,
                     "A recorder file: a path, or a name in Recorder/ in any case")
        ->required();
  };
  const auto addOutput = [&o](CLI::App* command, bool required) {
    auto* option = command->add_option(
        "-o,--output", o.output,
        required ? "The PNG file to write" : "The file to write (default or '-': standard output)");
    option->type_name("FILE");
    if (required) option->required();
  };
  const auto addSigns = [&signs](CLI::App* command) {
    command
        ->add_option("--signs", signs,
                     "Comma-separated vital signs, any case: " + SignKeys() +
                         ", or all (the default); the CSV's column names too (abp_sys)")
        ->type_name("LIST");
  };
  const auto addDrug = [&drug](CLI::App* command) {
    command
        ->add_option("DRUG", drug,
                     "A drug's name, any case, '-' or a blank alike (propofol, nitrous-oxide), or "
                     "its number 1 to 27")
        ->required();
  };

  CLI::App* list = app.add_subcommand("list", "One line per recording, newest first");
  list->add_flag("--details", o.details,
                 "Also the sample count, duration, event count and usable drugs");
  addFormat(list, {"text", "csv", "json"});
  addOutput(list, false);

  CLI::App* vitals = app.add_subcommand("vitals", "A recording's vital signs");
  addRecording(vitals);
  addSigns(vitals);
  addFormat(vitals, {"table", "csv"});
  addOutput(vitals, false);

  CLI::App* drugCommand = app.add_subcommand("drug", "A drug's concentrations in a recording");
  addRecording(drugCommand);
  addDrug(drugCommand);
  addFormat(drugCommand, {"table", "csv"});
  addOutput(drugCommand, false);

  CLI::App* events = app.add_subcommand("events", "A recording's event messages");
  addRecording(events);
  addFormat(events, {"text", "csv"});
  addOutput(events, false);

  CLI::App* plot = app.add_subcommand("plot", "drugdata's screen with a drug's plot, as PNG");
  addRecording(plot);
  addDrug(plot);
  addOutput(plot, true);
  plot->add_option("--scale", o.scale, "Each pixel as N x N pixels, N from 1 to 8 (default 1)")
      ->check(CLI::Range(1, 8))
      ->type_name("N");

  CLI::App* exportCommand =
      app.add_subcommand("export", "Every table of every recording into a directory");
  exportCommand->add_option("--out", o.outDir, "The directory to write into")
      ->required()
      ->type_name("DIR");
  addSigns(exportCommand);
  addFormat(exportCommand, {"table", "csv"});
  // The batch commands share how many recordings they do at once and the room they have.
  const auto addBudget = [&o](CLI::App* command) {
    command
        ->add_option("--jobs", o.jobs,
                     "Recordings done at one time (default: every core rectool may run on)")
        ->check(CLI::Range(1u, 4096u))
        ->type_name("N");
    command
        ->add_option("--memory", o.memory,
                     "Room for the recordings being read at one time, in bytes or with K, M or G "
                     "(default: a quarter of the memory, at most 1G); a larger recording is done "
                     "alone")
        ->transform(CLI::AsSizeValue(false).description(""))
        ->check(CLI::Validator(
            [](const std::string& bytes) {
              return bytes == "0" ? std::string("the room must be more than nothing")
                                  : std::string();
            },
            ""))
        ->type_name("SIZE");
  };
  addBudget(exportCommand);

  // figure and report.
  std::string chartSigns = "hr,abp,spo2,etco2";
  std::string chartDrugs, chartFrom, chartTo, size;
  std::vector<std::string> ranges;
  std::string eventText;
  const auto addChart = [&](CLI::App* command) {
    command
        ->add_option("--signs", chartSigns,
                     "Comma-separated vital signs as for vitals (default hr,abp,spo2,etco2)")
        ->type_name("LIST");
    command
        ->add_option("--drugs", chartDrugs,
                     "Comma-separated drugs, or none (default: every drug the recording holds)")
        ->type_name("LIST");
  };
  CLI::App* figure =
      app.add_subcommand("figure", "Trend chart of vital signs, drugs and events, as SVG or PNG");
  addRecording(figure);
  addChart(figure);
  figure
      ->add_option("--events", eventText,
                   "Mark the events; with TEXT only those whose text holds it")
      ->expected(0, 1)
      ->type_name("[TEXT]");
  figure->add_option("--from", chartFrom, "Start at T: minutes (12.5) or h:mm:ss")->type_name("T");
  figure->add_option("--to", chartTo, "End at T: minutes or h:mm:ss")->type_name("T");
  figure->add_option("--size", size, "Width and height in pixels (default 1200x800)")
      ->type_name("WxH");
  figure->add_option("-o,--output", o.output, "The file to write: FILE.svg or FILE.png")
      ->required()
      ->type_name("FILE");
  addBudget(figure);

  CLI::App* report = app.add_subcommand(
      "report", "A debrief page of a recording, or of every recording with --out, as HTML");
  report->add_option("REC", o.recording,
                     "A recorder file: a path, or a name in Recorder/ in any case");
  report->add_option("-o,--output", o.output, "The HTML file to write")->type_name("FILE");
  report
      ->add_option("--out", o.outDir,
                   "Write a page for every recording and index.html into DIR instead")
      ->type_name("DIR");
  report
      ->add_option("--range", ranges,
                   "Normal range bounds, replacing a sign's defaults: spo2<90, abp<65, "
                   "hr<50,hr>120 (repeatable)")
      ->type_name("BOUNDS");
  addBudget(report);
  std::string drugs = "all", interval, from, to, around, before = "60", after = "300";
  CLI::App* dataset = app.add_subcommand(
      "dataset", "Vital signs and drug concentrations of many recordings in one table");
  dataset->add_option("REC", o.recordings,
                      "Recorder files as for vitals (default: every recording, newest first)");
  addSigns(dataset);
  dataset
      ->add_option("--drugs", drugs,
                   "Comma-separated drugs as for drug, all (the default: every drug any chosen "
                   "recording holds) or none")
      ->type_name("LIST");
  dataset
      ->add_option("--interval", interval,
                   "A row every S seconds, the vital signs held from the sample before (default: "
                   "a row per sample)")
      ->type_name("S");
  dataset->add_option("--from", from, "Only rows from this time on (seconds or h:mm:ss)")
      ->type_name("T");
  dataset->add_option("--to", to, "Only rows up to this time (seconds or h:mm:ss)")->type_name("T");
  CLI::Option* aroundOption = dataset->add_option(
      "--around", around, "Only rows near each event whose text holds TEXT, in any case");
  aroundOption->type_name("TEXT");
  dataset->add_option("--before", before, "Seconds before each event (default 60)")
      ->type_name("S")
      ->needs(aroundOption);
  dataset->add_option("--after", after, "Seconds after each event (default 300)")
      ->type_name("S")
      ->needs(aroundOption);
  dataset->add_flag("--long", o.longForm, "One row per value: file, time_s, variable, value, unit");
  dataset->add_flag("--force", o.force,
                    "Make the table even with a grid finer than 1 ms or more than 1000000000 rows");
  addBudget(dataset);
  addFormat(dataset, {"csv", "json"});
  addOutput(dataset, false);

  CLI::App* signsCommand =
      app.add_subcommand("signs", "Every vital sign: its key, CSV columns, unit and label");
  addFormat(signsCommand, {"text", "csv", "json"});
  addOutput(signsCommand, false);

  // CLI11 wants the arguments after the program's name, last first.
  std::vector<std::string> rest;
  if (args.size() > 1) rest.assign(args.rbegin(), args.rend() - 1);
  const auto usageError = [&](const std::string& message) {
    parsed.exitCode = 2;
    parsed.err = "rectool: " + message + "\n\n" + app.help();
    return parsed;
  };
  try {
    app.parse(rest);
  } catch (const CLI::CallForHelp&) {
    parsed.exitCode = 0;
    parsed.out = app.help();
    return parsed;
  } catch (const CLI::CallForAllHelp&) {
    parsed.exitCode = 0;
    parsed.out = app.help("", CLI::AppFormatMode::All);
    return parsed;
  } catch (const CLI::CallForVersion& e) {
    parsed.exitCode = 0;
    parsed.out = std::string(e.what()) + "\n";
    return parsed;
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

  const CLI::App* chosen = app.get_subcommands().front();
  const std::string& name = chosen->get_name();
  const std::string format = formats.count(name) != 0 ? formats[name] : "";
  o.command = name == "list"      ? Command::List
              : name == "vitals"  ? Command::Vitals
              : name == "drug"    ? Command::Drug
              : name == "events"  ? Command::Events
              : name == "plot"    ? Command::Plot
              : name == "dataset" ? Command::Dataset
              : name == "signs"   ? Command::Signs
              : name == "figure"  ? Command::Figure
              : name == "report"  ? Command::Report
                                  : Command::Export;
  o.format = format == "csv"     ? Format::Csv
             : format == "json"  ? Format::Json
             : format == "table" ? Format::Table
                                 : Format::Text;
  if (o.command == Command::Vitals || o.command == Command::Export ||
      o.command == Command::Dataset) {
    std::string error;
    const std::optional<SignSet> set = ParseSigns(signs, &error);
    if (!set) return usageError(error);
    o.signs = *set;
  }
  if (o.command == Command::Drug || o.command == Command::Plot) {
    o.drug = ParseDrug(drug);
    if (o.drug == 0) return usageError("unknown drug '" + drug + "'");
  }
  if (o.command == Command::Figure || o.command == Command::Report) {
    ChartOptions& c = o.chart;
    std::string error;
    const std::optional<SignSet> set = ParseSigns(chartSigns, &error);
    if (!set) return usageError(error);
    c.signs = *set;
    if (!chartDrugs.empty()) {
      c.drugs.emplace();
      if (Folded(chartDrugs) != "none") {
        std::size_t start = 0;
        for (;;) {
          const std::size_t comma = std::min(chartDrugs.find(',', start), chartDrugs.size());
          const std::string one = chartDrugs.substr(start, comma - start);
          const int drug = ParseDrug(one);
          if (drug == 0) return usageError("unknown drug '" + one + "'");
          if (std::find(c.drugs->begin(), c.drugs->end(), drug) == c.drugs->end())
            c.drugs->push_back(drug);
          if (comma == chartDrugs.size()) break;
          start = comma + 1;
        }
      }
    }
    c.events = figure->count("--events") > 0 || o.command == Command::Report;
    c.eventText = eventText;
    for (const auto& [text, place] : {std::pair{&chartFrom, &c.from}, std::pair{&chartTo, &c.to}}) {
      if (text->empty()) continue;
      *place = ParseMinutes(*text);
      if (!*place) return usageError("not a time: '" + *text + "' (minutes, or h:mm:ss)");
    }
    if (c.from && c.to && !(*c.to > *c.from)) return usageError("--to must come after --from");
    if (!size.empty() && !ParseSize(size, c.width, c.height))
      return usageError("--size takes WxH, 200x150 to 8000x8000: '" + size + "'");
    for (const std::string& r : ranges) {
      std::string bad;
      const std::optional<std::vector<RangeBound>> bounds = ParseRanges(r, &bad);
      if (!bounds) return usageError("not a range bound: '" + bad + "' (such as spo2<90)");
      c.ranges.insert(c.ranges.end(), bounds->begin(), bounds->end());
    }
  }
  if (o.command == Command::Dataset) {
    std::string error;
    if (!ParseDatasetValues(o, drugs, interval, from, to, before, after, error))
      return usageError(error);
    if (aroundOption->count() != 0) o.around = around;
    if (o.longForm && o.format == Format::Json)
      return usageError("--long is a CSV form; JSON gives every column's unit already");
  }
  parsed.usage = app.help();
  if (o.output == "-") o.output.clear();
  if (o.command == Command::Plot && o.output.empty())
    return usageError("plot writes a PNG file: give it with -o FILE.png");
  if (o.command == Command::Figure) {
    const std::string ext = Folded(std::filesystem::path(o.output).extension().string());
    if (ext != ".svg" && ext != ".png")
      return usageError("figure writes FILE.svg or FILE.png, not '" + o.output + "'");
  }
  if (o.command == Command::Report) {
    if (o.outDir.empty() == o.recording.empty())
      return usageError(o.outDir.empty() ? "report needs REC or --out DIR"
                                         : "report takes REC or --out DIR, not both");
    if (!o.outDir.empty() && !o.output.empty())
      return usageError("report --out writes into DIR; -o is for one recording");
  }
  // A PNG under another name would be taken for what its name says.
  if (o.command == Command::Plot &&
      (o.output.size() < 4 ||
       Folded(std::string_view(o.output).substr(o.output.size() - 4)) != ".png"))
    return usageError("plot writes PNG: the file's name must end in .png, not '" + o.output + "'");
  return parsed;
}

}  // namespace rectool
