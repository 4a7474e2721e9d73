// The window as the program sees it: its title, and closing it while a box stands, which ends
// the program as Exit Program does. Every box gives back the image it saved on that way out too
// (the sanitizer build's leak checker guards it).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/headless/headless.hpp"
#include "platform/host.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

using namespace testsupport;
namespace hl = platform::headless;

TEST(WindowClose, InsideEveryBox) {
  struct Case {
    const char* box;
    bool withConfig;
    bool closeAtTheDelay;  // else the script ends while the box waits for a key
    std::function<void()> script;
    int (*run)();
  } cases[] = {
      {"wait box while loading", true, true,
       [] {
         ClickMain(1);
         ClickRecording(1);
       },
       RunDrugData},
      {"error box of a missing config.asc", false, false, [] {}, RunDrugData},
      {"text entry box", true, false,
       [] {
         ClickMain(1);
         ClickRecording(1);
         ClickMain(2);
         ClickListCell(1, 1);
         ClickOutputData();
       },
       RunVsData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    WorkDir dir;
    ResetHost();
    if (c.withConfig) dir.Write("config.asc", "MONITOR COLOR\r\n");
    samples::HeaderFields h;
    h.name = "Case";
    dir.Write("Recorder/RCASE11.DAT", samples::RecorderHeaderBytes(h));
    dir.Write("tsum.txt", "x");
    bool boxStood = false;
    hl::OnDelay([&](int) {
      if (!c.closeAtTheDelay) return;
      boxStood = true;
      hl::CloseWindow();
    });
    hl::OnKeyRead([&] { boxStood = !c.closeAtTheDelay; });
    c.script();
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.run(), 0);
    testing::internal::GetCapturedStderr();
    hl::OnDelay(nullptr);
    hl::OnKeyRead(nullptr);
    EXPECT_TRUE(boxStood);
    EXPECT_FALSE(platform::GraphicsActive());
    EXPECT_FALSE(dir.Exists("tsum.txt"));
  }
}

}  // namespace

namespace {

using namespace testsupport;
namespace hl = platform::headless;

TEST(WindowTitle, NamesTheLoadedRecording) {
  for (bool vs : {false, true}) {
    SCOPED_TRACE(vs ? "vsdata" : "drugdata");
    const std::string program = vs ? "vsdata" : "drugdata";
    WorkDir dir;
    ResetHost();
    dir.Write("config.asc", "MONITOR COLOR\r\n");
    samples::HeaderFields h;
    h.name = "Case";
    dir.Write("Recorder/RCASE11.DAT", samples::RecorderHeaderBytes(h));
    dir.Write("Recorder/rcase2.dat", samples::RecorderHeaderBytes(h));
    dir.SetTime("Recorder/RCASE11.DAT", 1000);
    dir.SetTime("Recorder/rcase2.dat", 2000);  // newest first
    // Longer than the list and the wait box show: the title takes it whole.
    const std::string longName = "R" + std::string(90, 'x') + ".dat";
    dir.Write("Recorder/" + longName, samples::RecorderHeaderBytes(h));
    dir.SetTime("Recorder/" + longName, 3000);
    hl::Check([&] { EXPECT_EQ(hl::WindowTitle(), program); });
    ClickMain(1);
    ClickRecording(3);
    hl::Check([&] { EXPECT_EQ(hl::WindowTitle(), program + " \u2013 RCASE11.DAT"); });
    ClickMain(1);
    ClickRecording(2);
    hl::Check([&] { EXPECT_EQ(hl::WindowTitle(), program + " \u2013 rcase2.dat"); });
    ClickMain(1);
    ClickRecording(1);
    hl::Check([&] { EXPECT_EQ(hl::WindowTitle(), program + " \u2013 " + longName); });
    EXPECT_EQ(vs ? RunVsData() : RunDrugData(), 0);
  }
}

}  // namespace
