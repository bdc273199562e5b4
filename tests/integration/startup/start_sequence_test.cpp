// The sample app from launch to the running hall, and again on the second start.
#include <filesystem>

#include "sample_app_fixture.h"

namespace startup_e2e {
namespace {

constexpr const char* kBody = R"({"u_id":0,"channel":0,"os":"0","version":"1.0.0","game_id":2})";

TEST_F(SampleAppTest, FirstStartAcceptsTheAgreementExtractsUpdatesFillsTheBarThenStartsLua) {
  StartServer();
  AppRun run = Run({"--press", kAgree, "--press", kExitHall});
  ASSERT_EQ(run.exitCode, 0) << run.errors << run.log;

  // The agreement came first and was accepted.
  EXPECT_LT(run.Index("ui: shown StartCanvas/UserAgreementPanel"), run.Index("ui: press " + std::string(kAgree)));
  EXPECT_TRUE(run.Showed("ui: hidden StartCanvas/UserAgreementPanel"));
  // The bar reached 100 % before the Lua program showed its hall, with the text it set.
  int full = run.Index("ui: slider StartCanvas/StartUpPanel/slider_progress 100%");
  int hall = run.Index("ui: shown StartCanvas/HallPanel");
  ASSERT_GE(full, 0);
  ASSERT_GE(hall, 0);
  EXPECT_LT(full, hall);
  EXPECT_LT(run.Index("ui: press " + std::string(kAgree)), full);
  EXPECT_TRUE(run.Showed("ui: text StartCanvas/HallPanel/text_info \"Lua 大厅 2 已启动\""));

  // The file log: the start, the version-check request and answer, and the Lua program of the
  // server's version 2 (so the built-in version 1 was extracted and then updated) from Main to
  // the exit button and the teardown.
  std::string url = server->url() + "/v1/auth/check_version";
  EXPECT_TRUE(run.Logged("]游戏开始!\n\n")) << run.log;
  EXPECT_TRUE(run.Logged("]请求版本信息:url:" + url + " param:" + kBody + "\n\n")) << run.log;
  EXPECT_TRUE(run.Logged("]请求版本信息成功:{\"code\": 0,")) << run.log;
  std::size_t main = run.log.find("\nhall 2: Main started\n");
  std::size_t exit = run.log.find("\nhall 2: exit pressed\n");
  std::size_t quit = run.log.find("\nhall 2: OnApplicationQuit\n");
  ASSERT_NE(main, std::string::npos) << run.log;
  ASSERT_NE(exit, std::string::npos) << run.log;
  ASSERT_NE(quit, std::string::npos) << run.log;
  EXPECT_LT(main, exit);
  EXPECT_LT(exit, quit);
  EXPECT_TRUE(run.Logged("\nhall 2: app 1.0.0, resources 2\n")) << "the hall reads AppConfig:\n" << run.log;
  EXPECT_FALSE(run.Logged("hall 1:")) << run.log;
  EXPECT_EQ(ReadFile(Data() / "OrvoGameLuaFramework" / "StandaloneLinux64" / "version.txt"), "2");
  // The sample is signed at build time: the accepted description keeps its signature beside it.
  EXPECT_TRUE(std::filesystem::exists(Data() / "OrvoGameLuaFramework" / "StandaloneLinux64" / "project_build_info.json.sig"));

  // The server saw the exact body, and only the bundle that changed was downloaded.
  EXPECT_EQ(Requests("POST"), std::vector<std::string>{kBody});
  EXPECT_EQ(BundleDownloads(), std::vector<std::string>{"/OrvoGameLuaFramework/2/StandaloneLinux64/orvogameluaframework_lua.ab"});
}

TEST_F(SampleAppTest, TheHallIsALuaBoundViewWhoseRoomItemsComeBackFromThePool) {
  StartServer();
  AppRun run = Run({"--press", kAgree, "--press", "StartCanvas/HallPanel/btn_refresh", "--press", kExitHall});
  ASSERT_EQ(run.exitCode, 0) << run.errors << run.log;
  EXPECT_TRUE(run.Showed("ui: text StartCanvas/HallPanel/tabs/tab_2/Text \"广东麻将\"")) << "set through a field array";
  // The list is a recycling scroll view: five cells in view, each showing a pooled room item.
  EXPECT_TRUE(run.Showed("ui: button StartCanvas/HallPanel/room_list/RoomCell/slot/RoomItem \"广东麻将 9 号桌\"")) << "a room is a button";
  EXPECT_TRUE(run.Logged("\nhall 2: room batch 1: 8 rooms, 5 shown, 0 from the pool\n")) << run.log;
  EXPECT_TRUE(run.Logged("\nhall 2: room batch 2: 8 rooms, 5 shown, 5 from the pool\n")) << run.log;
}

TEST_F(SampleAppTest, SecondStartShowsNoAgreementAndDownloadsNothing) {
  StartServer();
  AppRun first = Run({"--press", kAgree, "--press", kExitHall});
  ASSERT_EQ(first.exitCode, 0) << first.errors << first.log;
  std::size_t downloadsAfterFirst = BundleDownloads().size();

  AppRun second = Run({"--press", kExitHall});
  ASSERT_EQ(second.exitCode, 0) << second.errors << second.log;
  EXPECT_FALSE(second.Showed("ui: shown StartCanvas/UserAgreementPanel"));
  EXPECT_TRUE(second.Showed("ui: shown StartCanvas/HallPanel"));
  EXPECT_TRUE(second.Logged("\nhall 2: Main started\n")) << second.log;
  EXPECT_EQ(BundleDownloads().size(), downloadsAfterFirst);
  EXPECT_EQ(Requests("POST").size(), 2u);
}

TEST_F(SampleAppTest, OnAndroidTheChannelSdkGivesTheChannelThatTheCheckCarries) {
  StartServer();
  AppRun run = Run({"--platform", "Android", "--set", "android.channel=23", "--press", kAgree, "--press", kExitHall});
  ASSERT_EQ(run.exitCode, 0) << run.errors << run.log;
  EXPECT_TRUE(run.Logged("]quick 初始化完成! 当前渠道:23\n\n")) << run.log;
  EXPECT_EQ(Requests("POST"), std::vector<std::string>{R"({"u_id":0,"channel":23,"os":"0","version":"1.0.0","game_id":2})"});
  EXPECT_EQ(BundleDownloads(), std::vector<std::string>{"/OrvoGameLuaFramework/2/Android/orvogameluaframework_lua.ab"});
  EXPECT_EQ(ReadFile(Data() / "OrvoGameLuaFramework" / "Android" / "version.txt"), "2");
  EXPECT_TRUE(run.Logged("\nhall 2: exit pressed\n")) << run.log;
}

}  // namespace
}  // namespace startup_e2e
