// The debug console stand-in: entry code, ordering, edits and presses, and how the plain and
// terminal presenters show and drive it.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/debug/console_lines.h"
#include "platform/debug/console_tty.h"
#include "platform/debug/debug_console.h"
#include "platform/process_reset.h"
#include "platform/ui/unicode_text.h"

namespace tilehaven {
namespace {

// A container whose options are described by a table; values live in `values`.
class TableContainer : public OptionContainer {
 public:
  // Describes one option. `editable` matters for kinds other than Button; a button gets `press`
  // and never `get` or `set`, whatever the flag says.
  struct Row {
    std::string member, category, displayName;
    OptionKind kind = OptionKind::Text;
    int sortPriority = 0;
    bool editable = true;
    std::optional<NumberRange> range;
  };
  explicit TableContainer(std::vector<Row> rows) : rows_(std::move(rows)) {}

  // Builds a fresh list on each call. The callbacks hold a raw `this`, so an option copied out of
  // the list must not be called once the container is gone.
  std::vector<DebugOption> Options() override {
    std::vector<DebugOption> options;
    for (const Row& row : rows_) {
      DebugOption option;
      option.member = row.member;
      option.kind = row.kind;
      option.attributes = {row.category, row.displayName, row.sortPriority, std::nullopt, row.range};
      // The callbacks run long after this loop, so they capture their own copy of the name and not
      // the loop's reference.
      std::string member = row.member;
      if (row.kind == OptionKind::Button) {
        option.press = [this, member] { presses.push_back(member); };
      } else {
        // operator[] adds an empty string for a member never set, so a fresh option reads as ""
        // and not as an error. The plain lines below show this as `""`.
        option.get = [this, member] { return values[member]; };
        // An option that is not editable keeps an empty `set`. That is what makes Build read-only
        // in the tests below.
        if (row.editable) option.set = [this, member](const std::string& value) { values[member] = value; };
      }
      options.push_back(std::move(option));
    }
    return options;
  }

  std::map<std::string, std::string> values;
  std::vector<std::string> presses;

 private:
  std::vector<Row> rows_;
};

// The console is reached through static calls, so its state would carry over from one test to the
// next. Resetting both before and after keeps these tests independent of each other and of tests
// elsewhere in the process.
class DebugConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    // The rows are out of display order on purpose of the ordering test: Late, Early and Level are
    // declared in that order with priorities 5, -1 and 0, and category B appears on both sides of
    // A. Adding or moving a row changes the expected listings and the key numbers in the terminal
    // test.
    container = std::make_shared<TableContainer>(std::vector<TableContainer::Row>{
        {"Name", "B", "名字", OptionKind::Text, 0, true, std::nullopt},
        {"Late", "A", "", OptionKind::Button, 5, true, std::nullopt},
        {"Early", "A", "先", OptionKind::Button, -1, true, std::nullopt},
        {"Level", "A", "级别", OptionKind::Number, 0, true, NumberRange{1, 10}},
        {"Build", "B", "", OptionKind::Text, 0, false, std::nullopt},
    });
    DebugConsole::AddOptionContainer(container);
  }
  void TearDown() override { ResetProcessState(); }

  // Flattens the console's listing to "category:member" strings, so one comparison covers the
  // order of categories and of options within them.
  std::vector<std::string> Members() {
    std::vector<std::string> members;
    for (const OptionCategory& category : DebugConsole::Categories()) {
      for (const DebugOption& option : category.options) members.push_back(category.name + ":" + option.member);
    }
    return members;
  }

  // Shared with the console, so a test can read presses and change values behind the console's
  // back.
  std::shared_ptr<TableContainer> container;
};

// B comes first because Name is the first row, although A sorts before it by name. Within A the
// priorities -1, 0, 5 give Early, Level, Late; Name and Build both have 0 and keep their declared
// order.
TEST_F(DebugConsoleTest, CategoriesComeInFirstAppearanceOrderAndOptionsBySortPriorityThenDeclaration) {
  EXPECT_EQ(Members(), (std::vector<std::string>{"B:Name", "B:Build", "A:Early", "A:Level", "A:Late"}));
}

TEST_F(DebugConsoleTest, WithoutAnEntryCodeThereIsNoConsole) {
  // Passing false skips the question for the code, but a code must still have been set: here none
  // was, so the state stays Hidden.
  DebugConsole::ShowDebugPanel(false);
  EXPECT_EQ(DebugConsole::state(), ConsoleState::Hidden);
  EXPECT_FALSE(DebugConsole::enabled());
  EXPECT_EQ(DebugConsole::Press("Late"), "the debug console is not shown");
  EXPECT_TRUE(container->presses.empty());
}

TEST_F(DebugConsoleTest, TheCodeIsAskedForOncePerRun) {
  DebugConsole::SetEntryCode("0420");
  DebugConsole::ShowDebugPanel(true);
  EXPECT_EQ(DebugConsole::state(), ConsoleState::AskingCode);
  // A correct beginning is not enough, and the leading zero counts: "042" is refused. The state
  // stays AskingCode, so another try is possible without showing the panel again.
  EXPECT_FALSE(DebugConsole::EnterCode("042"));
  EXPECT_EQ(DebugConsole::state(), ConsoleState::AskingCode);
  EXPECT_TRUE(DebugConsole::EnterCode("0420"));
  EXPECT_EQ(DebugConsole::state(), ConsoleState::Shown);
  DebugConsole::HideDebugPanel();
  DebugConsole::ShowDebugPanel(true);
  EXPECT_EQ(DebugConsole::state(), ConsoleState::Shown) << "the code was entered in this run";
}

TEST_F(DebugConsoleTest, EditsAndPressesWorkOnlyOnWhatCanTakeThem) {
  DebugConsole::SetEntryCode("1");
  // With a code set, false opens the panel at once; the edits below work with no call to
  // EnterCode.
  DebugConsole::ShowDebugPanel(false);
  struct Case {
    const char* member;
    const char* value;  // nullptr: a press
    std::string failure;
  };
  // The cases run in this order on one console and build on each other. Level takes 10, the upper
  // end of its range 1 to 10, then refuses 11 and "ten"; the check after the loop that it still
  // reads "10" shows that a refused edit leaves the old value alone.
  const std::vector<Case> cases = {
      {"Name", "东风", ""},
      {"Level", "10", ""},
      {"Level", "11", "Level must lie between 1.000000 and 10.000000"},
      {"Level", "ten", "Level takes a number, not \"ten\""},
      {"Build", "x", "Build cannot be edited"},
      {"Late", "x", "Late cannot be edited"},
      {"Missing", "x", "the debug console has no option Missing"},
      {"Early", nullptr, ""},
      {"Name", nullptr, "Name is not a button"},
  };
  for (const Case& c : cases) {
    std::string failure = c.value != nullptr ? DebugConsole::SetValue(c.member, c.value) : DebugConsole::Press(c.member);
    EXPECT_EQ(failure, c.failure) << c.member;
  }
  EXPECT_EQ(container->values["Name"], "东风");
  EXPECT_EQ(container->values["Level"], "10");
  EXPECT_EQ(container->presses, std::vector<std::string>{"Early"});
}

TEST_F(DebugConsoleTest, ThePlainLinesSayWhatChanged) {
  DebugConsole::SetEntryCode("1");
  // One ConsoleLines serves the whole test because it compares against what it last reported; a
  // new one would have nothing to compare with.
  ConsoleLines lines;
  std::ostringstream out;
  // Nothing has been shown yet, so this first report writes nothing: the expected text starts with
  // the request for the code.
  lines.Report(out);
  DebugConsole::ShowDebugPanel(true);
  lines.Report(out);
  DebugConsole::EnterCode("1");
  lines.Report(out);
  lines.Report(out);  // nothing changed
  // Set directly in the container, not through SetValue. The next report still notices it and
  // repeats the line for Name alone, not the whole listing.
  container->values["Name"] = "南";
  lines.Report(out);
  DebugConsole::HideDebugPanel();
  lines.Report(out);
  // Build and Late have an empty display name, so their member name stands in for it. Buttons are
  // listed without a value.
  EXPECT_EQ(out.str(),
            "debug: asking for the entry code\n"
            "debug: shown\n"
            "debug: text B/名字 (Name) \"\"\n"
            "debug: text B/Build (Build) \"\" (read-only)\n"
            "debug: button A/先 (Early)\n"
            "debug: number A/级别 (Level) \"\"\n"
            "debug: button A/Late (Late)\n"
            "debug: text B/名字 (Name) \"南\"\n"
            "debug: hidden\n");
}

TEST_F(DebugConsoleTest, TheTerminalConsoleTakesTheCodeThenKeysPressAndEdit) {
  DebugConsole::SetEntryCode("12");
  ConsoleTty tty;
  // Sends one key per byte, so it suits ASCII text. A character of several bytes, such as "中"
  // below, must be sent whole in one key.
  auto type = [&tty](const std::string& text) {
    for (char c : text) tty.Key({ConsoleKeyKind::Character, std::string(1, c)});
  };
  tty.Key({ConsoleKeyKind::Toggle, {}});
  EXPECT_TRUE(tty.typing());
  type("13");
  tty.Key({ConsoleKeyKind::Enter, {}});
  EXPECT_EQ(DebugConsole::state(), ConsoleState::AskingCode);
  EXPECT_NE(tty.Render(60, 10)[3].find("wrong entry code"), std::string::npos);
  // The refused "13" must have been dropped by now; otherwise this would make the entry "1312" and
  // the code would be refused again.
  type("12");
  tty.Key({ConsoleKeyKind::Enter, {}});
  ASSERT_EQ(DebugConsole::state(), ConsoleState::Shown);

  // Keys in listing order: 1 Name, (Build is read-only), 2 Early, 3 Level, 4 Late.
  std::vector<std::string> screen = tty.Render(60, 10);
  // Row 2 holds the heading of B and rows 3 and 4 its two options. Early, the first option of A,
  // follows on row 6.
  EXPECT_EQ(screen[2].substr(0, 2), " B");
  EXPECT_NE(screen[3].find("[1] 名字: "), std::string::npos);
  EXPECT_NE(screen[4].find("[-] Build"), std::string::npos);
  EXPECT_NE(screen[6].find("[2] 先"), std::string::npos);
  // Width is counted in terminal columns, not bytes: "名" is three bytes in UTF-8 but fills two
  // columns, so comparing size() with 60 would fail on rows that line up.
  for (const std::string& row : screen) EXPECT_EQ(TerminalColumns(row), 60) << row;

  type("2");
  EXPECT_EQ(container->presses, std::vector<std::string>{"Early"});
  // Set before key 1 starts the edit, because the edit begins with the current value: "ab" loses
  // its "b" to Backspace and gains "中", giving "a中". The underscore in the rendered row marks the
  // end of the text being typed.
  container->values["Name"] = "ab";
  type("1");
  EXPECT_TRUE(tty.typing());
  tty.Key({ConsoleKeyKind::Backspace, {}});
  tty.Key({ConsoleKeyKind::Character, "中"});
  EXPECT_NE(tty.Render(60, 10)[3].find("[1] 名字: a中_"), std::string::npos);
  tty.Key({ConsoleKeyKind::Enter, {}});
  EXPECT_EQ(container->values["Name"], "a中");
  // The edit ended with Enter, so this Toggle finds the panel shown and hides it.
  tty.Key({ConsoleKeyKind::Toggle, {}});
  EXPECT_EQ(DebugConsole::state(), ConsoleState::Hidden);
}

}  // namespace
}  // namespace tilehaven
