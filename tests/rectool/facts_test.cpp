// rectool drugs: every drug of the table with its key, group, unit and columns, in each format.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "rectool/rectool.hpp"
#include "tests/support/scenario.hpp"

namespace {

std::string Drugs(const std::string& format) {
  testsupport::WorkDir dir;
  std::ostringstream out, err;
  EXPECT_EQ(rectool::Run({"rectool", "drugs", "--format", format, "-o", "drugs"}, out, err), 0);
  EXPECT_EQ(err.str(), "");
  return dir.Read("drugs");
}

TEST(DrugsCommand, ListsEveryDrugWithItsKeyGroupUnitAndColumns) {
  const std::string csv = Drugs("csv");
  EXPECT_EQ(csv.substr(0, csv.find('\n', csv.find('\n') + 1) + 1),
            "number,key,name,group,unit,columns\n"
            "1,enflurane,Enflurane,inhaled agent,%,enflurane_plasma;enflurane_effect\n");
  EXPECT_NE(csv.find("\n4,nitrous-oxide,Nitrous Oxide,inhaled agent,%,"
                     "nitrous-oxide_plasma;nitrous-oxide_effect\n"),
            std::string::npos);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 28);  // the heading and drugs 1 to 27

  const nlohmann::json j = nlohmann::json::parse(Drugs("json"));
  ASSERT_EQ(j.size(), 27u);
  const nlohmann::json& propofol = *std::find_if(
      j.begin(), j.end(), [](const nlohmann::json& d) { return d["key"] == "propofol"; });
  EXPECT_EQ(propofol["group"], "intravenous");
  EXPECT_EQ(propofol["unit"], "mg/cc");
  EXPECT_EQ(propofol["columns"],
            nlohmann::json::parse(R"(["propofol_plasma", "propofol_effect"])"));

  const std::string text = Drugs("text");
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "number  key            name            group          unit     columns\n");
  EXPECT_NE(text.find("\n4       nitrous-oxide  Nitrous Oxide   inhaled agent  %        "
                      "nitrous-oxide_plasma nitrous-oxide_effect\n"),
            std::string::npos);
}

}  // namespace
