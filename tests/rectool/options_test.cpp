// rectool's command line: what it takes, and what it refuses with exit code 2.
#include "rectool/options.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "rectool/batch.hpp"
#include "rectool/dataset.hpp"
#include "rectool/figure.hpp"
#include "rectool/single.hpp"

namespace {

using rectool::Format;
using rectool::ParseCommandLine;

// Puts the program's name in front as the first argument, so the tests list only what a user
// types. The vector is taken by value, so the insert leaves the caller's list as it was.
rectool::Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "rectool");
  return ParseCommandLine(args);
}

// The options of the command `p` chose, which takes an O.
template <class O>
const O& As(const rectool::Parsed& p) {
  static const O none{};
  const O* o = p.OptionsOf<O>();
  EXPECT_NE(o, nullptr) << "another command was chosen";
  return o != nullptr ? *o : none;
}

TEST(RectoolOptions, CommandsTakeTheirOptionsAndDefaults) {
  rectool::Parsed p = Parse({"--dir", "cases", "vitals", "rcase1.dat", "--signs", "TEMP,hr"});
  ASSERT_EQ(p.exitCode, -1) << p.err;
  ASSERT_NE(p.OptionsOf<rectool::VitalsOptions>(), nullptr);  // vitals was chosen
  EXPECT_EQ(As<rectool::VitalsOptions>(p).dir, "cases");
  EXPECT_EQ(As<rectool::VitalsOptions>(p).recording, "rcase1.dat");
  EXPECT_EQ(As<rectool::VitalsOptions>(p).format, Format::Table);
  rectool::SignSet expected;
  expected.set(0).set(19);
  EXPECT_EQ(As<rectool::VitalsOptions>(p).signs, expected);
  EXPECT_TRUE(As<rectool::VitalsOptions>(p).output.empty());

  p = Parse({"drug", "R1.DAT", "Nitrous-Oxide", "--format", "csv", "-o", "-", "--dir", "d"});
  ASSERT_EQ(p.exitCode, -1) << p.err;
  EXPECT_EQ(As<rectool::DrugOptions>(p).drug, 4);
  EXPECT_EQ(As<rectool::DrugOptions>(p).format, Format::Csv);
  EXPECT_TRUE(As<rectool::DrugOptions>(p).output.empty());  // "-" is the standard output
  EXPECT_EQ(As<rectool::DrugOptions>(p).dir, "d");  // the global option after the command too

  p = Parse({"plot", "R1.DAT", "27", "-o", "x.png", "--scale", "8"});
  ASSERT_EQ(p.exitCode, -1) << p.err;
  EXPECT_EQ(As<rectool::PlotOptions>(p).drug, 27);
  EXPECT_EQ(As<rectool::PlotOptions>(p).scale, 8);

  p = Parse({"export", "--out", "tables"});
  ASSERT_EQ(p.exitCode, -1) << p.err;
  EXPECT_EQ(As<rectool::ExportOptions>(p).outDir, "tables");
  EXPECT_EQ(As<rectool::ExportOptions>(p).format, Format::Table);
  EXPECT_EQ(As<rectool::ExportOptions>(p).signs, rectool::ParseSigns("all"));

  p = Parse({"list", "--details", "--format", "json", "-o", "list.json"});
  ASSERT_EQ(p.exitCode, -1) << p.err;
  EXPECT_TRUE(As<rectool::ListOptions>(p).details);
  EXPECT_EQ(As<rectool::ListOptions>(p).format, Format::Json);
  EXPECT_EQ(As<rectool::ListOptions>(p).output, "list.json");
  EXPECT_EQ(Parse({"plot", "R1.DAT", "1", "-o", "x.PNG"}).exitCode, -1);
  EXPECT_EQ(As<rectool::EventsOptions>(Parse({"events", "R"})).format, Format::Text);
}

// What a run takes from the chosen command beside its options: whether the folder must hold
// recordings, --jobs, and what a failure is about (the output made, else the recording, else
// the command).
TEST(RectoolOptions, TheChosenCommandSaysWhatItListsRunsOnAndMakes) {
  struct Case {
    std::vector<std::string> args;
    bool listsFolder;
    unsigned jobs;
    std::string subject;
  };
  const std::vector<Case> cases = {
      {{"list"}, true, 0, "list"},
      {{"list", "-o", "l.txt"}, true, 0, "l.txt"},
      {{"vitals", "R.DAT", "-o", "-"}, false, 0, "R.DAT"},
      {{"plot", "R.DAT", "1", "-o", "p.png"}, false, 0, "p.png"},
      {{"export", "--out", "t", "--jobs", "3"}, true, 3, "t"},
      {{"figure", "R.DAT", "-o", "f.svg", "--jobs", "5"}, false, 5, "f.svg"},
      {{"report", "--out", "pages"}, true, 0, "pages"},
      {{"report", "R.DAT"}, false, 0, "R.DAT"},
      {{"report", "R.DAT", "-o", "r.html"}, false, 0, "r.html"},
      {{"dataset"}, true, 0, "dataset"},
      {{"dataset", "A.DAT"}, false, 0, "A.DAT"},
      {{"dataset", "A.DAT", "B.DAT", "--jobs", "2"}, false, 2, "dataset"},
      {{"dataset", "A.DAT", "B.DAT", "-o", "d.csv"}, false, 0, "d.csv"},
      {{"signs"}, false, 0, "signs"},
  };
  for (const Case& c : cases) {
    const rectool::Parsed p = Parse(c.args);
    ASSERT_EQ(p.exitCode, -1) << p.err;
    ASSERT_NE(p.command, nullptr);
    EXPECT_EQ(p.command->ListsFolder(), c.listsFolder) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(p.command->Jobs(), c.jobs) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(p.command->Subject(), c.subject) << c.args[0] << " " << c.args.back();
  }
}

// Help wins over missing arguments: "vitals --help" names no recording and "export --help" no
// --out, yet both exit with 0.
TEST(RectoolOptions, HelpAndVersionGoToStandardOutput) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"},
                                             {"list", "--help"},
                                             {"vitals", "--help"},
                                             {"drug", "--help"},
                                             {"events", "--help"},
                                             {"plot", "--help"},
                                             {"export", "--help"},
                                             {"dataset", "--help"},
                                             {"signs", "--help"}}) {
    const rectool::Parsed p = Parse(args);
    EXPECT_EQ(p.exitCode, 0);
    EXPECT_NE(p.out.find("Usage"), std::string::npos) << p.out;
    EXPECT_TRUE(p.err.empty());
  }
  // A command's help lists that command's own options.
  EXPECT_NE(Parse({"plot", "--help"}).out.find("--scale"), std::string::npos);
  const rectool::Parsed v = Parse({"--version"});
  EXPECT_EQ(v.exitCode, 0);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(v.out.rfind("rectool ", 0), 0u);
}

TEST(RectoolOptions, UsageErrorsGiveAMessageAndTheUsage) {
  struct Case {
    std::vector<std::string> args;
    // A part that the error text must contain, not the whole of it.
    std::string message;
  };
  // Drugs 0 and 28 lie just outside the numbers taken, as do scales 0 and 9. Formats are checked
  // per command: json is good for list but not for vitals. A bare "png" fails because the dot
  // belongs to the ending.
  const std::vector<Case> cases = {
      {{}, "A subcommand is required"},
      {{"frobnicate"}, "frobnicate"},
      {{"list", "--colour"}, "--colour"},
      {{"list", "--format", "xml"}, "xml"},
      {{"vitals"}, "REC"},
      {{"vitals", "R", "--signs", "hr,bp"}, "unknown vital sign 'bp'"},
      {{"vitals", "R", "--signs", ""}, "unknown vital sign ''"},
      {{"vitals", "R", "--format", "json"}, "json"},
      {{"drug", "R", "aspirin"}, "unknown drug 'aspirin'"},
      {{"drug", "R", "0"}, "unknown drug '0'"},
      {{"drug", "R", "28"}, "unknown drug '28'"},
      {{"drug", "R"}, "DRUG"},
      {{"events", "R", "--format", "table"}, "table"},
      {{"plot", "R", "propofol"}, "-o"},
      {{"plot", "R", "propofol", "-o", "-"}, "PNG"},
      {{"plot", "R", "propofol", "-o", "p.png", "--scale", "9"}, "9"},
      {{"plot", "R", "propofol", "-o", "p.png", "--scale", "0"}, "0"},
      {{"export"}, "--out"},
      {{"export", "--out", "d", "--signs", "all,pulse"}, "pulse"},
      {{"vitals", "R", "extra"}, "extra"},
      {{"vitals", "R", "b", "c", "d"}, "not expected: b c d"},  // in the order given
      {{"plot", "R", "propofol", "-o", "p.jpg"}, "must end in .png, not 'p.jpg'"},
      {{"plot", "R", "propofol", "-o", "png"}, "must end in .png"},
  };
  for (const Case& c : cases) {
    const rectool::Parsed p = Parse(c.args);
    EXPECT_EQ(p.exitCode, 2) << c.message;
    // Errors and their usage text go to the error stream alone, so piped output stays empty.
    EXPECT_TRUE(p.out.empty());
    EXPECT_EQ(p.err.rfind("rectool: ", 0), 0u) << p.err;
    EXPECT_NE(p.err.find(c.message), std::string::npos) << p.err;
    EXPECT_NE(p.err.find("Usage"), std::string::npos) << p.err;
  }
}

TEST(RectoolOptions, SignAndDrugNames) {
  // set() without an argument turns on every bit, whatever the number of signs.
  const rectool::SignSet all = rectool::SignSet().set();
  EXPECT_EQ(rectool::ParseSigns("ALL"), all);
  // Repeats do no harm and "all" may stand anywhere, but the other names are still checked:
  // "all,pulse" is refused.
  EXPECT_EQ(rectool::ParseSigns("hr,hr,all"), all);
  // Keys and the CSV's own column names, with blanks around the commas.
  EXPECT_EQ(rectool::ParseSigns("Glucose, abp_MEAN ,EtCO2"),
            rectool::SignSet().set(1).set(14).set(18));
  // A column's name selects its whole sign, so both names give the one bit 3.
  EXPECT_EQ(rectool::ParseSigns("pap_dia,pap"), rectool::SignSet().set(3));
  // An empty name between commas refuses the whole list instead of being skipped.
  EXPECT_FALSE(rectool::ParseSigns("hr,,abp"));
  // A mistyped name is answered with the nearest one there is.
  for (const auto& [typed, nearest] : std::vector<std::pair<std::string, std::string>>{
           {"bp", "'abp'"}, {"spO3", "'spo2'"}, {"abp_sistolic", "'abp_sys'"}, {"tmp", "'temp'"}}) {
    std::string error;
    EXPECT_FALSE(rectool::ParseSigns("hr," + typed, &error));
    // The quotes matter: 'bp' with its quotes cannot be found inside 'abp'.
    EXPECT_NE(error.find("'" + typed + "'"), std::string::npos) << error;
    EXPECT_NE(error.find(nearest), std::string::npos) << error;
  }

  EXPECT_EQ(rectool::ParseDrug("propofol"), 11);
  EXPECT_EQ(rectool::ParseDrug("nitrous oxide"), 4);
  EXPECT_EQ(rectool::ParseDrug("NITROUS-OXIDE"), 4);
  EXPECT_EQ(rectool::ParseDrug("1"), 1);
  // 0 is the answer for no usable drug, so callers must test for it before using the number.
  EXPECT_EQ(rectool::ParseDrug("No Drug  "), 0);
  EXPECT_EQ(rectool::ParseDrug("-1"), 0);
  EXPECT_EQ(rectool::ParseDrug(""), 0);
  EXPECT_EQ(rectool::DrugKey(4), "nitrous-oxide");
  EXPECT_EQ(rectool::DrugKey(16), "fentanyl");
}

// Every command takes a time in the same forms, a bare number being seconds.
TEST(RectoolOptions, TimesInEveryCommand) {
  const auto figureFrom = [](const std::string& t) {
    return As<rectool::FigureOptions>(Parse({"figure", "R", "-o", "f.svg", "--from", t}))
        .chart.from;
  };
  const auto datasetFrom = [](const std::string& t) {
    return As<rectool::DatasetOptions>(Parse({"dataset", "--from", t})).from;
  };
  const auto before = [](const std::string& t) -> std::optional<double> {
    const rectool::Parsed p = Parse({"dataset", "--around", "x", "--before", t});
    if (p.exitCode != -1) return std::nullopt;
    return As<rectool::DatasetOptions>(p).before;
  };
  for (const auto& [text, seconds] : std::vector<std::pair<std::string, double>>{
           {"300", 300},
           {"12.5", 12.5},
           {"0:05:00", 300},
           {"1:02:05.5", 3725.5},
           {"90s", 90},
           {"5min", 300},
           {"1h", 3600},
           {"1.5h", 5400},
           {"0.5min", 30},
       }) {
    EXPECT_EQ(figureFrom(text), seconds) << text;
    EXPECT_EQ(datasetFrom(text), seconds) << text;
    EXPECT_EQ(before(text), seconds) << text;
  }
  for (const char* bad :
       {"5 min", "5m", "min", "s", "1:2:3", "-5", "-1min", "1e3", "5mins", "h1"}) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"figure", "R", "-o", "f.svg", "--to", bad},
                                               {"dataset", "--from", bad},
                                               {"dataset", "--around", "x", "--after", bad}}) {
      const rectool::Parsed p = Parse(args);
      EXPECT_EQ(p.exitCode, 2) << args[0] << " " << bad;
      EXPECT_NE(p.err.find("takes a time: seconds (300, 12.5), h:mm:ss or a number with a unit "
                           "(90s, 5min, 1h), not '" +
                           std::string(bad) + "'"),
                std::string::npos)
          << p.err;
    }
  }
}

TEST(RectoolOptions, ToBeforeFromIsAUsageError) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  const std::vector<Case> cases = {
      {{"dataset", "--from", "10min", "--to", "300"}, 2},
      {{"dataset", "--from", "0:10:00", "--to", "599.5"}, 2},
      {{"figure", "R", "-o", "f.svg", "--from", "1h", "--to", "30min"}, 2},
      {{"dataset", "--from", "5min", "--to", "300"}, -1},  // one instant: the rows at it
      {{"figure", "R", "-o", "f.svg", "--from", "5min", "--to", "300"}, 2},  // no width to draw
      {{"figure", "R", "-o", "f.svg", "--from", "300", "--to", "0:05:01"}, -1},
  };
  for (const Case& c : cases) {
    const rectool::Parsed p = Parse(c.args);
    EXPECT_EQ(p.exitCode, c.code) << c.args[0] << " " << c.args[2] << " " << c.args.back();
    if (c.code == 2) {
      EXPECT_NE(p.err.find("--to must come after --from"), std::string::npos) << p.err;
      EXPECT_NE(p.err.find("Usage"), std::string::npos) << p.err;
    }
  }
}

}  // namespace
