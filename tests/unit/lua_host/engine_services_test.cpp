// Engine services from Lua: input polled frame by frame, preferences, random numbers, built-in
// resources and the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lua_fixture.h"
#include "platform/services/app_paths.h"
#include "platform/services/application.h"
#include "platform/services/builtin_resources.h"
#include "platform/services/input.h"
#include "platform/services/preferences.h"
#include "platform/services/screen.h"
#include "platform/ui/event_system.h"
#include "platform/ui/pointer.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace tilehaven {
namespace {

// The input test needs one reading per frame taken inside the frame, because a key's down and up
// show for a single frame. The Lua global seen links the two helpers: the handler appends to it
// and the test reads it back.
class EngineServicesTest : public test::ShellLuaTest {
 protected:
  // Each frame's update records what Lua's polling says.
  void RecordInput() {
    // Keys and typed text stand left of the bar, mouse buttons right of it: "down held  |" is a
    // key down and held, no text, no button. The handler looks up the global seen on every call,
    // so a test can assign a new table to start over without adding the handler again.
    Run(R"(
      seen = {}
      UpdateBeat:Add(function()
        local I, K = Engine.Input, Engine.KeyCode
        seen[#seen + 1] = string.format('%s%s%s %s|%s%s', I.GetKeyDown(K.A) and 'down ' or '', I.GetKey(K.A) and 'held ' or '',
                                        I.GetKeyUp(K.A) and 'up ' or '', I.inputString, I.GetMouseButtonDown(0) and 'press ' or '',
                                        I.GetMouseButtonUp(0) and 'release' or '')
      end)
    )");
  }
  // Converts the whole Lua list into a copy, so later frames do not change a result already taken.
  std::vector<std::string> Seen() { return Eval<std::vector<std::string>>("seen"); }
  test::TemporaryFolder folder;
};

// Events are fed between calls of Frames and read by the handler in the frames that follow, so
// each expected string belongs to one known frame.
TEST_F(EngineServicesTest, KeysAndButtonsCountForTheFrameAfterTheyArrive) {
  RecordInput();
  Input::KeyPressed(KeyCode::A);  // between frames: the next frame sees it
  Frames(2);
  Input::KeyReleased(KeyCode::A);
  Frames(1);
  Input::KeyTyped(KeyCode::A, "a");  // a terminal key: pressed and released at once
  // Text without a key: it joins the input string of the next frame but sets no key state.
  Input::KeyTyped(KeyCode::None, "麻");
  Frames(2);
  // Down shows in the first frame only, and a frame that reports up no longer reports held. The
  // typed key gives down and held in the fourth frame and its up in the fifth, although both
  // arrived together; the two typed texts are joined in order.
  EXPECT_EQ(Seen(), (std::vector<std::string>{"down held  |", "held  |", "up  |", "down held  a麻|", "up  |"}));

  // Set up before the first pointer call, so that an event system is there when the press arrives.
  EventSystem::EnsureCurrent();
  Run("seen = {}");
  Pointer::Press(Vector2{10, 20});
  Frames(1);
  Pointer::Release();
  Frames(2);
  // The second frame after the release is empty, which shows that a release is reported just once.
  EXPECT_EQ(Seen(), (std::vector<std::string>{" |press ", " |release", " |"}));
  // The position outlasts the release, and y comes back as it was handed to Press, not flipped.
  EXPECT_EQ(Eval<double>("Engine.Input.mousePosition.y"), 20.0);
  EXPECT_EQ(Eval<int>("Engine.KeyCode.A:ToInt()"), 97);
  // The lookup takes the capital letter too, while the code of A above is 97, that of the small
  // letter.
  EXPECT_EQ(Input::KeyOfCharacter('Q'), KeyCode::Q);
}

// The random part draws the same three kinds of value in the same order after each InitState(7);
// another order would use up the sequence differently and the comparison would mean nothing.
TEST_F(EngineServicesTest, PreferencesRandomResourcesAndTheScreen) {
  // The paths are set before the script first touches the preferences, so that the test works with
  // a temporary folder of its own.
  AppPaths::Set({folder.path() / "data", folder.path() / "builtin", folder.path() / "cache"});
  BuiltInResources::SetRoot(test::FixturesDir() / "bundles" / "resources");
  Screen::SetSize(800, 600);
  Run(R"(
    local P = Engine.Preferences
    P.SetString('current_u_id', '42')
    P.SetFloat('AudioSourceVolume/music', 0.5)
    P.SetInt('launches', 3)
    saved = P.Save()
    text = P.GetString('current_u_id') .. ' ' .. P.GetFloat('AudioSourceVolume/music') .. ' ' .. P.GetInt('launches') .. ' ' ..
           P.GetString('missing', 'none') .. ' ' .. P.GetInt('current_u_id') .. ' ' .. tostring(P.HasKey('launches'))
    P.DeleteKey('launches')
    deleted = not P.HasKey('launches')

    Engine.Random.InitState(7)
    local first = { Engine.Random.Range(1, 7), Engine.Random.Range(0.5, 1.5), Engine.Random.value }
    Engine.Random.InitState(7)
    repeated = Engine.Random.Range(1, 7) == first[1] and Engine.Random.Range(0.5, 1.5) == first[2] and Engine.Random.value == first[3]
    inRange = true
    for i = 1, 200 do
      local n = Engine.Random.Range(1, 3)
      local x = Engine.Random.Range(-1, 1.5)
      inRange = inRange and (n == 1 or n == 2) and x >= -1 and x <= 1.5
    end

    tips = Engine.Resources.Load('StartUp/Tips', Engine.TextAsset)
    anyKind = Engine.Resources.Load('StartUp/Tips')
    noAudio = Engine.Resources.Load('StartUp/Tips', Engine.AudioClip)
  )");
  EXPECT_TRUE(Eval<bool>("saved"));
  // current_u_id holds a string, so GetInt gives its default of 0 instead of turning "42" into a
  // number.
  EXPECT_EQ(Eval<std::string>("text"), "42 0.5 3 none 0 true") << "a key holds one type";
  EXPECT_TRUE(Eval<bool>("deleted"));
  // Drops the values held in memory, so the read that follows has to get them from what Save
  // wrote.
  Preferences::Reset();
  EXPECT_EQ(Preferences::GetString("current_u_id"), "42") << "saved to the store's file";
  // With whole numbers Range leaves out its upper bound: Range(1, 3) gives 1 or 2. With a fraction
  // among the bounds it draws fractions, here from -1 to 1.5.
  EXPECT_TRUE(Eval<bool>("repeated and inRange"));
  EXPECT_EQ(Eval<std::string>("tips.text"), "tips\n");
  // Loading with and without a type gives the same asset. A type that does not fit the asset gives
  // nil, not an error.
  EXPECT_TRUE(Eval<bool>("anyKind == tips and noAudio == nil"));
  EXPECT_EQ(Eval<std::string>("Engine.Screen.width .. 'x' .. Engine.Screen.height"), "800x600");
  Run("Engine.Screen.sleepTimeout = Engine.SleepTimeout.NeverSleep");
  EXPECT_EQ(Application::sleepTimeout(), -1);
  // A class that is no asset at all raises an error, unlike AudioClip above, which is a valid
  // question with no match.
  EXPECT_EQ(ErrorOf("Engine.Resources.Load('StartUp/Tips', Engine.UI.Text)"),
            "Engine.UI.Text is not an asset type (Engine.Asset or a class derived from it)");
}

}  // namespace
}  // namespace tilehaven
