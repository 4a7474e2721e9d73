/*
 * Checks the dialog boxes by their pixels: where they stand, which keys they take, and that
 * closing them puts back what was underneath. The fixture draws a pattern and copies the screen,
 * and the tests compare against that copy once a box has gone. Keys are queued before a box opens,
 * since the call returns only after reading them. What a box looks like while it waits is captured
 * from a hook that runs at a key read.
 */
#include "shell/dialogs.hpp"

#include <gtest/gtest.h>

#include "drugview/drugdata_program.hpp"
#include "platform/alloc.hpp"
#include "platform/graphics.hpp"
#include "platform/headless/headless.hpp"
#include "shell/colours.hpp"
#include "shell/frame.hpp"
#include "tests/support/scenario.hpp"

namespace {

using namespace testsupport;
namespace hl = platform::headless;

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    shell::UseProgram(drugview::DrugDataProgram());
    shell::blackAndWhite = false;
    shell::ComputeColourScheme();
    platform::InitGraphics("test");
    shell::ResetScreen();
    // Something under the boxes to be put back.
    platform::SetColour(3);
    // Sloping lines across the boxes' area make a restore that is shifted or incomplete show up as
    // a difference. Their colour is not the 14 that BoxEdges is asked to find.
    for (int y = 140; y < 200; y += 3) platform::Line(80, y, 560, y + 7);
    platform::SetColour(15);
    before = ScreenCopy();
  }
  void TearDown() override { platform::CloseGraphics(); }
  std::string before;
};

// The left and right edge of a box drawn at the rows 150..190, found from its frame colour.
std::pair<int, int> BoxEdges(int frameColour) {
  // A column counts only if all 41 rows have the frame colour, which text and the horizontal frame
  // lines do not give. Both edges stay -1 when there is no such column.
  int left = -1, right = -1;
  for (int x = 0; x < 640; ++x) {
    if (AllColour(x, 150, x, 190, frameColour)) {
      if (left < 0) left = x;
      right = x;
    }
  }
  return {left, right};
}

TEST_F(DialogsTest, WaitBoxGeometryAndRestore) {
  shell::SavedArea area = shell::OpenWaitBox("Loading X");
  // "Please Wait ..." is 15 characters, 120 pixels, against 72 for the caption, so the wider one
  // sets the box: 315 - 60 and 60 + 325.
  EXPECT_EQ(BoxEdges(14), std::make_pair(255, 385));
  EXPECT_EQ(Pixel(300, 155), 5);
  EXPECT_GT(CountColour(260, 157, 380, 164, 14), 30);  // "Please Wait ..." on baseline 164
  EXPECT_EQ(area.x, 255);
  EXPECT_EQ(area.y, 150);
  // The box covers 131 columns by 41 rows; the saved image must be larger than those bare pixels.
  EXPECT_GT(area.imageSize, 131 * 41);
  shell::CloseWaitBox(area);
  EXPECT_EQ(area.image, nullptr);
  EXPECT_EQ(ScreenDiff(ScreenCopy(), before), "");
}

TEST_F(DialogsTest, WaitBoxWidensForALongCaption) {
  shell::SavedArea area = shell::OpenWaitBox("Loading ABCDEFGHIJKLMNOPQRSTU");  // 29 chars, 232 px
  // Half of 232 is 116, which puts the edges at 199 and 441.
  EXPECT_EQ(BoxEdges(14), std::make_pair(315 - 116, 116 + 325));
  shell::CloseWaitBox(area);
  EXPECT_EQ(ScreenDiff(ScreenCopy(), before), "");
}

TEST_F(DialogsTest, ErrorBoxWidthsAndRestore) {
  // The prefix "Error : " adds 8 characters. The first message has 48, so 56 * 8 = 448 pixels and
  // edges at 315 - 224 and 224 + 325. The last one reaches the minimum of 25 characters exactly,
  // and the second falls short of it.
  struct Case {
    const char* message;
    int left, right;
  } cases[] = {
      {"Error - Configuration file config.asc not found.", 91, 549},
      {"Out of memory!", 215, 425},
      {"12345678901234567", 215, 425},
  };
  for (const Case& c : cases) {
    std::pair<int, int> edges;
    int fill = -1;
    // ShowErrorBox has removed the box by the time it returns, so the box is measured while the
    // key is being read.
    hl::OnKeyRead([&] {
      edges = BoxEdges(14);
      fill = Pixel(c.left + 2, 152);
    });
    hl::Key('a');
    shell::ShowErrorBox(c.message);
    EXPECT_EQ(edges, std::make_pair(c.left, c.right)) << c.message;
    EXPECT_EQ(fill, 5);
    EXPECT_EQ(ScreenDiff(ScreenCopy(), before), "") << c.message;
  }
  // The hook refers to variables of the loop body, which are gone by now, so it must not run
  // again.
  hl::OnKeyRead(nullptr);
}

TEST_F(DialogsTest, ErrorBoxSwallowsEveryWaitingKeyButNotButtons) {
  hl::Poll(300, 170, 1);  // a press while the box stands does not end the wait
  hl::Key('a');
  hl::ExtendedKey(72);
  hl::Key('b');
  hl::Poll(0, 0);
  hl::Key('c');
  shell::ShowErrorBox("x");
  // 'a' ends the wait, and the arrow and 'b' queued behind it are swallowed too. The second poll
  // stops the draining, which leaves that poll and 'c'.
  EXPECT_EQ(hl::StepsLeft(), 2u);  // the poll and the key after it remain
  EXPECT_EQ(ScreenDiff(ScreenCopy(), before), "");
}

TEST_F(DialogsTest, AskTextKeyRules) {
  struct Case {
    const char* what;
    std::vector<int> keys;  // 0x100 + code for an extended key
    std::string result;     // before the padding to 48
  } cases[] = {
      {"plain", {'o', 'u', 't', 13}, "out"},
      {"empty line", {13}, ""},
      {"backspace", {'a', 'b', 8, 'c', 13}, "ac"},
      {"backspace on empty", {8, 8, 'z', 13}, "z"},
      {"arrows and function keys", {'a', 0x100 + 72, 0x100 + 59, 0x100 + 83, 'b', 13}, "ab"},
      {"escape is a character", {27, 'q', 13}, "\x1bq"},
      {"latin-1 and control", {0xE9, 1, 13}, "\xe9\x01"},
  };
  for (const Case& c : cases) {
    hl::Reset();
    // Codes from 0x100 up are sent as extended keys, so 0x100 + 72 becomes extended key 72, while
    // 0xE9 stays an ordinary character.
    for (int k : c.keys) k >= 0x100 ? hl::ExtendedKey(k - 0x100) : hl::Key(k);
    const std::string text = shell::AskText("Enter file name for ascii data");
    // The result is 48 characters long whatever was typed: "out" comes back with 45 blanks after
    // it.
    EXPECT_EQ(text, c.result + std::string(48 - c.result.size(), ' ')) << c.what;
    EXPECT_EQ(ScreenDiff(ScreenCopy(), before), "") << c.what;
  }
  hl::Reset();
  // Two characters more than the line holds; the surplus is dropped and Enter still ends the
  // input.
  hl::Type(std::string(50, 'x'));
  hl::Key(13);
  EXPECT_EQ(shell::AskText("p"), std::string(48, 'x'));
}

TEST_F(DialogsTest, AskTextBoxLayout) {
  std::string during;
  // Keeps the whole screen as it stood at the key read, for the checks made after the box has
  // gone.
  hl::OnKeyRead([&] { during = ScreenCopy(); });
  hl::Key(13);
  shell::AskText("Enter output file name for ascii data");
  hl::OnKeyRead(nullptr);
  auto at = [&](int x, int y) {
    // Going through unsigned char keeps the value from turning negative where char is signed.
    return static_cast<int>(static_cast<unsigned char>(during[y * 640 + x]));
  };
  EXPECT_EQ(at(100, 150), 15);
  EXPECT_EQ(at(510, 190), 15);
  EXPECT_EQ(at(300, 171), 15);
  EXPECT_EQ(at(300, 172), 15);
  // One pixel left of the frame, the background must be untouched.
  EXPECT_EQ(at(99, 170), static_cast<int>(static_cast<unsigned char>(before[170 * 640 + 99])));
  EXPECT_EQ(at(200, 185), 1);  // input part filled blue
  // Prompt centred on 305 in yellow, "->" in white from x 102.
  int yellowLeft = 640, yellowRight = -1;
  for (int y = 160; y <= 167; ++y)
    for (int x = 101; x < 510; ++x)
      if (at(x, y) == 14) {
        yellowLeft = std::min(yellowLeft, x);
        yellowRight = std::max(yellowRight, x);
      }
  // The prompt's 37 characters take 296 pixels, so its cells run from 157 to 452. Glyphs need not
  // fill their cells, hence bounds rather than exact edges.
  const int w = 37 * 8;
  EXPECT_GE(yellowLeft, 305 - w / 2);
  EXPECT_LE(yellowRight, 305 - w / 2 + w - 1);
  int white = 0;
  for (int y = 179; y <= 185; ++y)
    for (int x = 102; x <= 117; ++x) white += at(x, y) == 15;
  EXPECT_GT(white, 4);
}

TEST_F(DialogsTest, EditLineBackspaceLeavesWhatTypingTheShortTextLeaves) {
  platform::SetFillColour(1);
  platform::Bar(100, 170, 520, 195);
  // Holds the whole screen with the bar drawn, so that both rounds of typing start from the same
  // pixels.
  std::vector<std::uint8_t> clean(platform::ImageSize(0, 0, 639, 349));
  platform::GetImage(0, 0, 639, 349, clean.data());
  hl::Type("ab");
  hl::Key(8);
  hl::Key(13);
  EXPECT_EQ(shell::EditLine(120, 186, 48, 15, 1), "a" + std::string(47, ' '));
  const std::string afterBackspace = ScreenCopy();
  platform::PutImage(0, 0, clean.data());
  hl::Type("a");
  hl::Key(13);
  shell::EditLine(120, 186, 48, 15, 1);
  EXPECT_EQ(ScreenDiff(ScreenCopy(), afterBackspace), "");
  // The first character cell must really show the "a"; otherwise two equally blank lines would
  // pass the comparison.
  EXPECT_GT(CountColour(120, 179, 127, 185, 15), 3);
}

TEST_F(DialogsTest, BoxesWithoutMemoryStillShowAndLeaveTheScreenAlone) {
  // Allocations fail from the first one on, so neither box can save what lies under it.
  platform::FailAllocationsFrom(1);
  hl::Key('a');
  shell::ShowErrorBox("no memory for the image");
  shell::SavedArea area = shell::OpenWaitBox("Loading X");
  EXPECT_EQ(area.image, nullptr);
  shell::CloseWaitBox(area);
  EXPECT_EQ(Pixel(300, 155), 5);  // the box stays: nothing to put back
  // The setting belongs to the process, not the test, so it is lifted before TearDown runs.
  platform::FailAllocationsFrom(0);
}

}  // namespace
