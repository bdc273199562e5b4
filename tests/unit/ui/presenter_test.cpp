// Presenters: what the plain log says, what the terminal screen shows, scripted presses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/services/application.h"
#include "platform/ui/plain_presenter.h"
#include "platform/ui/presenter.h"
#include "platform/ui/slider.h"
#include "platform/ui/tty_screen.h"
#include "platform/ui/ui_snapshot.h"
#include "platform/ui/unicode_text.h"
#include "platform/user_notices.h"
#include "support/ui_demo_panel.h"
#include "ui_fixture.h"

namespace tilehaven {
namespace {

// Checks what the presenters make of a demo panel with a progress bar and an error dialog: the
// plain one's log lines, the terminal one's drawn rows, and scripted presses that work even with
// nothing drawn. Tests change the panel, run frames and look at the output. Lines empties the
// stream as it reads, so each comparison covers just what was written since the last call. The
// rendering tests skip the frames and draw straight from a snapshot of the UI.
std::vector<std::string> Lines(std::ostringstream& out) {
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  out.str("");
  return lines;
}

// Joins the rows so that a test can search the whole screen at once. The line breaks keep a text
// from matching across two rows.
std::string Screen(const TtyFrame& frame) {
  std::string text;
  for (const std::string& row : frame.rows) text += row + "\n";
  return text;
}

class PresenterTest : public test::UiTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, so that the panel is built on the state it prepares.
    UiTest::SetUp();
    panel = &test::BuildDemoPanel();
  }
  // The slider and the dialog are looked up by name on each call and used without a check, so the
  // demo panel has to keep these child names.
  Slider& ProgressBar() { return *panel->transform().Find("slider_progress")->sceneObject().GetComponent<Slider>(); }
  SceneObject& Dialog() { return panel->transform().Find("errorObj")->sceneObject(); }

  SceneObject* panel = nullptr;
  const std::string root = "StartCanvas/DemoPanel";
};

TEST_F(PresenterTest, PlainWritesOneLinePerVisibleChange) {
  std::ostringstream out;
  // The braces give the kind, the output stream, the input and output descriptors and the presses
  // to carry out. The test does not call the presenter again: running frames is what makes it
  // write.
  auto presenter = CreatePresenter(*engine, {PresenterKind::Plain, &out, 0, 1, {}});
  Frames(1);
  // The first frame describes all that is visible, in hierarchy order. Controls start with their
  // current value, such as 42% for the bar.
  EXPECT_EQ(Lines(out), (std::vector<std::string>{
                            "ui: shown StartCanvas",
                            "ui: text " + root + "/title \"正在检查更新 Checking for updates\"",
                            "ui: slider " + root + "/slider_progress 42%",
                            "ui: text " + root + "/text_progress \"42%\"",
                            "ui: button " + root + "/btn_start \"Start\"",
                            "ui: text " + root + "/errorObj/text_error_title \"网络连接失败\"",
                            "ui: text " + root + "/errorObj/text_error_content \"Network error, please retry\"",
                            "ui: button " + root + "/errorObj/btn_retry \"Retry\"",
                            "ui: button " + root + "/errorObj/btn_quit \"Quit\"",
                        }));
  Frames(3);
  EXPECT_TRUE(Lines(out).empty()) << "nothing changed, nothing written";

  // Whole percent steps only (after a quiet second, so that nothing is held back for being busy).
  Frames(30);
  // 42.5% is still 42 in whole percent, so there is nothing new to write.
  ProgressBar().SetValue(0.425f);
  Frames(1);
  EXPECT_TRUE(Lines(out).empty());
  // Fractions are cut off, not rounded: 99.9% is written as 99%, so the log does not claim 100%
  // too early.
  ProgressBar().SetValue(0.999f);
  Frames(1);
  EXPECT_EQ(Lines(out),
            (std::vector<std::string>{"ui: slider " + root + "/slider_progress 99%", "ui: text " + root + "/text_progress \"99%\""}));
  Dialog().SetActive(false);
  Frames(1);
  EXPECT_EQ(Lines(out), (std::vector<std::string>{"ui: hidden " + root + "/errorObj"})) << "only the topmost of what went";
  Dialog().SetActive(true);
  Frames(1);
  std::vector<std::string> shown = Lines(out);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "ui: shown " + root + "/errorObj");
  // One line for the dialog itself, two for its texts and two for its buttons.
  EXPECT_EQ(shown.size(), 5u) << "its texts and buttons are described again";
}

TEST_F(PresenterTest, ScriptedPressesWaitUntilTheControlCanBePressedAndAreConsumedInOrder) {
  std::ostringstream out;
  // Two presses are queued, the start button first. The dialog covers that button, so the queue
  // waits even though the second control, Retry, could be pressed already.
  auto presenter = CreatePresenter(*engine, {PresenterKind::Plain, &out, 0, 1, {root + "/btn_start", root + "/errorObj/btn_retry"}});
  Frames(3);
  EXPECT_EQ(presenter->pendingPresses().size(), 2u) << "the start button is covered by the dialog";
  EXPECT_FALSE(Application::quitRequested().has_value());

  Dialog().SetActive(false);
  Frames(1);
  // The start button asks to quit with code 7, which tells its press from that of Quit, which
  // gives 3. Retry stays queued because its dialog is now hidden.
  EXPECT_EQ(Application::quitRequested(), 7);
  ASSERT_EQ(presenter->pendingPresses().size(), 1u);
  EXPECT_EQ(presenter->pendingPresses().front(), root + "/errorObj/btn_retry") << "a hidden control is never pressed";
  std::vector<std::string> lines = Lines(out);
  EXPECT_EQ(lines.back(), "ui: press " + root + "/btn_start");
}

TEST_F(PresenterTest, NonePresenterDrawsNothingButStillPresses) {
  // No stream is needed since nothing is drawn. Quit lies on the visible dialog, so the first
  // frame already presses it.
  auto presenter = CreatePresenter(*engine, {PresenterKind::None, nullptr, 0, 1, {root + "/errorObj/btn_quit"}});
  Frames(1);
  EXPECT_EQ(Application::quitRequested(), 3);
  EXPECT_TRUE(presenter->pendingPresses().empty());
  EXPECT_EQ(ParsePresenterKind("tty"), PresenterKind::Tty);
  EXPECT_FALSE(ParsePresenterKind("curses").has_value());
}

TEST_F(PresenterTest, TerminalScreenShowsTheDialogOverThePanelWithKeysForWhatCanBePressed) {
  // Rendering takes a snapshot and a size and returns rows, so no terminal is involved.
  TtyFrame frame = RenderTty(TakeUiSnapshot(), 100, 30);
  ASSERT_EQ(frame.rows.size(), 30u);
  // The width is counted in terminal columns, not bytes: a Chinese character takes two columns but
  // three bytes in UTF-8. Each row is padded to the full width.
  for (const std::string& row : frame.rows) EXPECT_EQ(TerminalColumns(row), 100) << row;
  std::string screen = Screen(frame);
  EXPECT_NE(screen.find("正在检查更新 Checking for updates"), std::string::npos) << screen;
  EXPECT_NE(screen.find("网络连接失败"), std::string::npos) << screen;
  EXPECT_NE(screen.find("[1] Retry"), std::string::npos) << screen;
  EXPECT_NE(screen.find("[2] Quit"), std::string::npos) << screen;
  // The bracket and the first dot fix the filled part at exactly 26 cells for the panel's 42%.
  EXPECT_NE(screen.find("[##########################......"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Start"), std::string::npos) << "the dialog box hides the button beneath it\n" << screen;
  // Just the controls that can be pressed get a key, numbered from 1. Start lies under the dialog,
  // so it gets none.
  ASSERT_EQ(frame.keys.size(), 2u);
  EXPECT_EQ(frame.keys[0].path, root + "/errorObj/btn_retry");

  Dialog().SetActive(false);
  // Keys are given out anew for each snapshot: with the dialog gone, Start becomes [1], the key
  // Retry had before.
  screen = Screen(RenderTty(TakeUiSnapshot(), 100, 30));
  EXPECT_NE(screen.find("[1] Start"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Retry"), std::string::npos) << screen;
}

TEST_F(PresenterTest, APlainProgressBarAndItsLabelMakeAHandfulOfLinesNotOnePerPercent) {
  std::ostringstream out;
  auto presenter = CreatePresenter(*engine, {PresenterKind::Plain, &out, 0, 1, {}});
  // Sets the bar to 0 and throws away the first description, so the lines collected below come
  // from the climb alone.
  ProgressBar().SetValue(0);
  Frames(1);
  Lines(out);
  // One percent a frame, 30 frames a second: 3.3 seconds from 0 to 100.
  std::vector<std::string> lines;
  for (int percent = 1; percent <= 100; ++percent) {
    ProgressBar().SetValue(static_cast<float>(percent) / 100.0f);
    Frames(1);
    for (std::string& line : Lines(out)) lines.push_back(std::move(line));
  }
  Frames(40);  // the label's last change shows once its second is up
  for (std::string& line : Lines(out)) lines.push_back(std::move(line));
  std::vector<std::string> bar, label;
  for (const std::string& line : lines) {
    // rfind with position 0 tests whether the line starts with the prefix. What follows the last
    // space is the figure, with its quotes in the label's case.
    if (line.rfind("ui: slider ", 0) == 0) bar.push_back(line.substr(line.rfind(' ') + 1));
    if (line.rfind("ui: text " + root + "/text_progress ", 0) == 0) label.push_back(line.substr(line.rfind(' ') + 1));
  }
  // Climbing by single percents, the bar is written at each full ten. The jump from 42% to 99% in
  // the earlier test was written at once.
  EXPECT_EQ(bar, (std::vector<std::string>{"10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "100%"}));
  ASSERT_FALSE(label.empty());
  // 100 frames and the 40 after them make about 4.7 seconds at 30 a second. One line at the start
  // and one after each full second gives 5 at most.
  EXPECT_LE(label.size(), 5u) << "at most one a second";
  EXPECT_EQ(label.back(), "\"100%\"") << "the last figure is written in the end";
}

TEST_F(PresenterTest, TheTerminalBarLeavesTheFigureToItsLabelAndKeepsItsPlace) {
  // Returns where the bar's left edge starts in its row, or -1 if no bar with at least one filled
  // cell is drawn. The joined screen comes back through the second parameter, for the failure
  // messages.
  auto barColumn = [](const TtyFrame& frame, std::string& screen) {
    screen = Screen(frame);
    for (const std::string& row : frame.rows) {
      std::size_t at = row.find("[#");
      if (at != std::string::npos) return static_cast<int>(at);
    }
    return -1;
  };
  std::string screen;
  Dialog().SetActive(false);
  ProgressBar().SetValue(0.05f);
  int small = barColumn(RenderTty(TakeUiSnapshot(), 100, 30), screen);
  ProgressBar().SetValue(0.5f);
  int larger = barColumn(RenderTty(TakeUiSnapshot(), 100, 30), screen);
  ASSERT_GE(small, 0) << screen;
  EXPECT_EQ(small, larger) << "the bar's left edge stays when the figure gains a digit\n" << screen;
  std::size_t first = screen.find("50%");
  ASSERT_NE(first, std::string::npos) << screen;
  // Searching from one past the first match finds a second copy if the bar printed the figure next
  // to its label.
  EXPECT_EQ(screen.find("50%", first + 1), std::string::npos) << "the figure shows once\n" << screen;
}

TEST_F(PresenterTest, ATerminalTooSmallShowsOneLineSayingWhatItNeeds) {
  UiSnapshot snapshot = TakeUiSnapshot();
  // The width passed in is what is on offer; the answer may ask for more, as it does here for 20.
  TtySize needed = MinimumTtySize(snapshot, 20);
  EXPECT_GT(needed.columns, 20);
  // Each width gets the longest wording that fits. The full wording has 26 characters before the
  // size, so it fits 40 columns but not 26. The middle one has 17 and the size at least 4, which
  // makes 21 and is too long for 20, so just "needs " is left.
  for (auto [columns, rows, line] : {std::tuple{20, 6, std::string("needs ")}, std::tuple{26, 3, std::string("too small: needs ")},
                                     std::tuple{40, 3, std::string("terminal too small: needs ")}}) {
    TtyFrame frame = RenderTty(snapshot, columns, rows);
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    EXPECT_TRUE(frame.tooSmall);
    EXPECT_TRUE(frame.keys.empty()) << "nothing to press on a screen that shows nothing";
    ASSERT_EQ(frame.rows.size(), static_cast<std::size_t>(rows));
    for (const std::string& row : frame.rows) EXPECT_EQ(TerminalColumns(row), columns) << row;
    // The size is asked for with the same width the frame was given, because the answer can depend
    // on it.
    std::string size =
        std::to_string(MinimumTtySize(snapshot, columns).columns) + "x" + std::to_string(MinimumTtySize(snapshot, columns).rows);
    // Cuts off the padding behind the message so that the rest can be compared exactly.
    EXPECT_EQ(frame.rows[0].substr(0, frame.rows[0].find_last_not_of(' ') + 1), line + size);
  }
  // At the size asked for, everything fits its place: texts wrap inside their boxes.
  needed = MinimumTtySize(snapshot, needed.columns);
  TtyFrame fits = RenderTty(snapshot, needed.columns, needed.rows);
  EXPECT_FALSE(fits.tooSmall);
  std::string screen = Screen(fits);
  EXPECT_NE(screen.find("[1] Retry"), std::string::npos) << screen;
  EXPECT_NE(screen.find("网络连接失败"), std::string::npos) << screen;
  // One column or one row less already fails, so the size is the true minimum and not just one
  // that happens to be enough.
  EXPECT_TRUE(RenderTty(snapshot, needed.columns - 1, needed.rows).tooSmall);
  EXPECT_TRUE(RenderTty(snapshot, needed.columns, needed.rows - 1).tooSmall);
}

TEST_F(PresenterTest, ANoticeTakesTheStatusLine) {
  TtyFrame plain = RenderTty(TakeUiSnapshot(), 100, 30);
  // The last row is the status line. It is padded, so the test compares its beginning and not the
  // whole row.
  EXPECT_EQ(plain.rows.back().rfind("press the key shown in [ ] to use a control", 0), 0u) << plain.rows.back();
  TtyFrame noticed = RenderTty(TakeUiSnapshot(), 100, 30, "open this address yourself: http://127.0.0.1/mj/agreement/?type=yhxy");
  EXPECT_EQ(noticed.rows.back().rfind("open this address yourself: http://127.0.0.1/mj/agreement/?type=yhxy", 0), 0u)
      << noticed.rows.back();
}

// On pipes, not a terminal: the presenter writes its rows all the same, at 80x24.
TEST_F(PresenterTest, TheTerminalShowsTheLatestNoticeUntilTheNextKeyPress) {
  // In each pair, entry 0 is the reading end and entry 1 the writing end. The test writes keys and
  // reads the screen; the presenter has the opposite ends.
  int keys[2], screen[2];
  ASSERT_EQ(::pipe(keys), 0);
  ASSERT_EQ(::pipe(screen), 0);
  ::fcntl(screen[0], F_SETFL, O_NONBLOCK);
  // Takes everything written so far. The reading end does not block, so read fails once the pipe
  // is empty and the loop stops; a blocking read would wait forever, as the writing end is still
  // open in this process.
  auto drawn = [&] {
    std::string bytes;
    char buffer[4096];
    for (ssize_t count; (count = ::read(screen[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(count));
    return bytes;
  };
  {
    // The inner block destroys the presenter before the descriptors it uses are closed.
    auto presenter = CreatePresenter(*engine, {PresenterKind::Tty, nullptr, keys[0], screen[1], {}});
    Frames(1);
    EXPECT_NE(drawn().find("press the key shown in [ ]"), std::string::npos);
    UserNotices::Post("open this address yourself: http://127.0.0.1/mj/agreement/?type=ysxy");
    Frames(1);
    EXPECT_NE(drawn().find("open this address yourself: http://127.0.0.1/mj/agreement/?type=ysxy"), std::string::npos);
    // A single byte without a line break is enough for a key press.
    ASSERT_EQ(::write(keys[1], "1", 1), 1);  // Retry
    // Two frames leave room for reading the key and drawing the status line again. The default
    // hint then replaces the notice.
    Frames(2);
    EXPECT_NE(drawn().find("press the key shown in [ ]"), std::string::npos) << "the person has acted since";
  }
  for (int fd : {keys[0], keys[1], screen[0], screen[1]}) ::close(fd);
}

}  // namespace
}  // namespace tilehaven
