#include "rectool/options.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <map>

#include "recording/drug_file.hpp"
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
  o.command = name == "list"     ? Command::List
              : name == "vitals" ? Command::Vitals
              : name == "drug"   ? Command::Drug
              : name == "events" ? Command::Events
              : name == "plot"   ? Command::Plot
                                 : Command::Export;
  o.format = format == "csv"     ? Format::Csv
             : format == "json"  ? Format::Json
             : format == "table" ? Format::Table
                                 : Format::Text;
  if (o.command == Command::Vitals || o.command == Command::Export) {
    std::string error;
    const std::optional<SignSet> set = ParseSigns(signs, &error);
    if (!set) return usageError(error);
    o.signs = *set;
  }
  if (o.command == Command::Drug || o.command == Command::Plot) {
    o.drug = ParseDrug(drug);
    if (o.drug == 0) return usageError("unknown drug '" + drug + "'");
  }
  parsed.usage = app.help();
  if (o.output == "-") o.output.clear();
  if (o.command == Command::Plot && o.output.empty())
    return usageError("plot writes a PNG file: give it with -o FILE.png");
  // A PNG under another name would be taken for what its name says.
  if (o.command == Command::Plot &&
      (o.output.size() < 4 ||
       Folded(std::string_view(o.output).substr(o.output.size() - 4)) != ".png"))
    return usageError("plot writes PNG: the file's name must end in .png, not '" + o.output + "'");
  return parsed;
}

}  // namespace rectool
