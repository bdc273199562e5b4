// The debug options through the real Lua host: the "设置URL" and "重置URL" buttons against the
// Lua program's HallConfigConst, the preferences they keep, and their silent preconditions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/DebugOptions.h"
#include "integration/lua_host/lua_host_fixture.h"
#include "lua_host/LuaHallConfig.h"
#include "lua_host/binding/lua_value.h"
#include "platform/debug/debug_console.h"
#include "platform/services/preferences.h"
#include "startup/Game.h"

namespace OrvoGameLuaFramework {
namespace {

using tilehaven::DebugConsole;
using tilehaven::Preferences;

// Drives the debug options with a real Lua host and watches the three places an address can live:
// the option's field, the Lua table HallConfigConst and the saved preferences. This script is the
// usual Lua program, with one address for each of two games. A test types into a field through a
// setter, presses a button by calling its method, then reads the Lua value back by evaluating an
// expression. StartLua has to run before a button can have an effect, and some tests leave it out
// or pass a poorer script to show that nothing happens.
constexpr const char* kHallConfig = R"(
  HallConfigConst = {game_configs = {hzmj = {url = 'ws://hz.example:1'}, gbmj = {url = 'ws://gb.example:2'}}}
  function Main() end
)";

class DebugOptionsTest : public test::LuaHostTest {
 protected:
  // The configuration access and entry code are in place before OnStartup runs, and the options
  // pointer is fetched only after it. One test calls this again in mid-body, so it must work after
  // a TearDown.
  void SetUp() override {
    LuaHostTest::SetUp();
    DebugOptions::SetHallConfigAccess(std::make_unique<LuaHallConfig>());
    DebugConsole::SetEntryCode("7");
    DebugOptions::OnStartup();
    options = DebugOptions::Current();
  }
  // The script is packed before the host attaches, and the handle goes to Game last. A failed
  // ASSERT_EQ leaves only this helper, not the calling test, so Game::luaClient then stays unset.
  void StartLua(const std::string& main = kHallConfig) {
    PackFramework({{"Main.lua", main}});
    LuaBundleClient& host = Attach();
    ASSERT_EQ(host.attachError(), "");
    Game::luaClient = host.handle();
  }
  std::string LuaUrl(const std::string& game) {
    // With tostring a missing url arrives as the text "nil" instead of failing the conversion to a
    // string; a missing game entry would still be a Lua error.
    return Lua(*LuaBundleClient::current()).Evaluate<std::string>("return tostring(HallConfigConst.game_configs." + game + ".url)");
  }
  // What a new run would read: the preferences file, not this run's memory.
  std::string Saved(const std::string& key) {
    Preferences::Reset();
    // The default tells a key that was never saved from one saved with an empty text.
    return Preferences::GetString(key, "<none>");
  }
  std::vector<std::string> ConsoleLines() {
    std::vector<std::string> lines;
    for (const auto& message : logged) lines.push_back(message.condition);
    return lines;
  }

  // Not owned; SetUp fetches it anew for each run.
  DebugOptions* options = nullptr;
};

TEST_F(DebugOptionsTest, TheConsoleShowsTheSixOptionsInTheirTwoCategories) {
  std::vector<std::string> shown;
  for (const tilehaven::OptionCategory& category : DebugConsole::Categories()) {
    for (const tilehaven::DebugOption& option : category.options) shown.push_back(category.name + "/" + option.shownName());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"设置红中麻将Url/输入URL", "设置红中麻将Url/设置URL", "设置红中麻将Url/重置URL",
                                             "设置国标麻将Url/输入URL", "设置国标麻将Url/设置URL", "设置国标麻将Url/重置URL"}));
}

TEST_F(DebugOptionsTest, SetUrlWritesTheGamesConfigurationSavesAtOnceAndLeavesTheOtherGameAlone) {
  StartLua();
  options->SetHZMJ_URL("ws://tester:9");
  options->SetHZMJUrl();
  EXPECT_EQ(LuaUrl("hzmj"), "ws://tester:9");
  EXPECT_EQ(LuaUrl("gbmj"), "ws://gb.example:2");
  // The last console line is checked because the button reports its success there, with the
  // address it has set.
  EXPECT_EQ(ConsoleLines().back(), "url:ws://tester:9 设置成功!");
  // The file is read without any Save call in the test, so the button itself must have written it.
  EXPECT_EQ(Saved(DebugOptions::HZMJ_URL_KEY), "ws://tester:9");
  EXPECT_EQ(Saved(DebugOptions::GBMJ_URL_KEY), "<none>");
}

TEST_F(DebugOptionsTest, MissingPreconditionsMakeTheButtonsDoNothing) {
  // No Lua host yet, with an address in the field.
  options->SetHZMJ_URL("ws://early:1");
  options->SetHZMJUrl();
  options->ResetHZMJUrl();
  EXPECT_EQ(options->HZMJ_URL(), "ws://early:1");
  // Filling the field is not enough to store a preference; only a button press that succeeds does
  // that.
  EXPECT_FALSE(Preferences::HasKey(DebugOptions::HZMJ_URL_KEY));

  // The host, but an empty field.
  StartLua();
  options->SetGBMJ_URL("");
  options->SetGBMJUrl();
  EXPECT_EQ(LuaUrl("gbmj"), "ws://gb.example:2");
  EXPECT_FALSE(Preferences::HasKey(DebugOptions::GBMJ_URL_KEY));
  // The text after << is evaluated only when the check fails, so back() is not reached on an empty
  // list.
  EXPECT_TRUE(ConsoleLines().empty()) << ConsoleLines().back();
}

TEST_F(DebugOptionsTest, MissingStepsOfTheConfigurationPathMakeTheButtonsDoNothing) {
  // Each script breaks the path one step later: no HallConfigConst, then no game_configs, then no
  // entry for hzmj.
  for (const char* main : {"function Main() end", "HallConfigConst = {} function Main() end",
                           "HallConfigConst = {game_configs = {gbmj = {}}} function Main() end"}) {
    SCOPED_TRACE(main);
    // Every script needs a fresh host. The framework has already called SetUp once and will call
    // TearDown once at the end, so this order keeps the two calls paired.
    TearDown();
    SetUp();
    StartLua(main);
    options->SetHZMJ_URL("ws://x:1");
    options->SetHZMJUrl();
    options->ResetHZMJUrl();
    EXPECT_EQ(options->HZMJ_URL(), "ws://x:1");
    EXPECT_FALSE(Preferences::HasKey(DebugOptions::HZMJ_URL_KEY));
  }
}

TEST_F(DebugOptionsTest, ResetUrlWithNothingRememberedShowsTheConfigurationsAddressAndChangesNothing) {
  StartLua();
  DebugConsole::ShowDebugPanel(true);
  // The panel is opened with the code given in SetUp, so that the state check at the end can tell
  // whether a reset asks for the code again.
  DebugConsole::EnterCode("7");
  options->SetHZMJ_URL("typed but not set");
  options->ResetHZMJUrl();
  EXPECT_EQ(options->HZMJ_URL(), "ws://hz.example:1");
  EXPECT_EQ(LuaUrl("hzmj"), "ws://hz.example:1");
  EXPECT_FALSE(Preferences::HasKey(DebugOptions::HZMJ_URL_KEY));
  EXPECT_EQ(DebugConsole::state(), tilehaven::ConsoleState::Shown) << "hidden and shown again, the code already given";
}

TEST_F(DebugOptionsTest, ResetUrlPutsTheRememberedAddressBackAndAGameWithoutUrlShowsAnEmptyField) {
  // Stored before the Lua program starts, the way an address from an earlier run would be.
  Preferences::SetString(DebugOptions::GBMJ_URL_KEY, "ws://remembered:3");
  ASSERT_TRUE(Preferences::Save());
  StartLua("HallConfigConst = {game_configs = {hzmj = {}, gbmj = {url = 'ws://gb.example:2'}}} function Main() end");
  options->ResetGBMJUrl();
  EXPECT_EQ(options->GBMJ_URL(), "ws://remembered:3");
  EXPECT_EQ(LuaUrl("gbmj"), "ws://remembered:3");
  options->SetHZMJ_URL("x");
  options->ResetHZMJUrl();
  EXPECT_EQ(options->HZMJ_URL(), "");
  // The entry exists but has no url, and the reset leaves it that way instead of storing an empty
  // text.
  EXPECT_EQ(LuaUrl("hzmj"), "nil");
}

TEST_F(DebugOptionsTest, BothNotificationsReachTheirCallbacksAndRemovedOnesStop) {
  std::vector<std::string> calls;
  // The callbacks hold a reference to this local list, so all three are removed before the test
  // ends.
  auto first = options->AddPropertyChanged([&](DebugOptions&, const std::string& name) { calls.push_back("console:" + name); });
  auto second = options->AddPropertyChanged([&](DebugOptions&, const std::string& name) { calls.push_back("second:" + name); });
  auto standard = options->AddInterfacePropertyChangedEventHandler([&](DebugOptions& sender, const PropertyChangedEventArgs& change) {
    // A wrong sender would put "?" into the list and fail the final comparison.
    calls.push_back((&sender == options ? "standard:" : "?") + change.PropertyName);
  });
  options->RemovePropertyChanged(second);
  options->OnPropertyChanged("HZMJ_URL");
  options->RemovePropertyChanged(first);
  options->RemoveInterfacePropertyChangedEventHandler(standard);
  options->OnPropertyChanged("GBMJ_URL");
  // The first notification finds two callbacks left, in the order console then standard; the
  // second finds none.
  EXPECT_EQ(calls, (std::vector<std::string>{"console:HZMJ_URL", "standard:HZMJ_URL"}));
}

}  // namespace
}  // namespace OrvoGameLuaFramework
