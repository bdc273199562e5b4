// The sample app when things go wrong: failed version checks retried by the user, a forced
// update, a readiness error retried, a Lua Main that fails, and stopping by signal.
#include <csignal>
#include <thread>

#include "resources/disk_space.h"
#include "sample_app_fixture.h"
#include "support/size_limited_folder.h"

namespace startup_e2e {
namespace {

TEST_F(SampleAppTest, AVersionCheckThatFailsTwiceSucceedsAfterTwoRetries) {
  // An HTML page is no JSON, so the check fails on its content even when the status is 200.
  std::ofstream(folder.path() / "not-json.html") << "<html><body>maintenance</body></html>";
  // First a 500 (with the page), then the page with status 200, then the real answer.
  StartServer({"--status", std::string(kCheckPath) + "=500,1", "--body",
               std::string(kCheckPath) + "=" + (folder.path() / "not-json.html").string() + ",2"});
  // The page is served for two requests and the 500 for one of them, so each of the two retries
  // meets a different state: 500, then 200 with the page, then the default answer.
  AppRun run = Run({"--press", kAgree, "--press", kRetry, "--press", kRetry, "--press", kExitHall});
  ASSERT_EQ(run.exitCode, 0) << run.errors << run.log;

  EXPECT_TRUE(run.Logged("]请求版本信息失败:HTTP/1.1 500 Internal Server Error result:ProtocolError\n\n")) << run.log;
  EXPECT_TRUE(run.Logged("]请求版本信息成功:<html><body>maintenance</body></html>\n\n")) << run.log;
  EXPECT_TRUE(run.Logged("the version-check answer cannot be used:")) << run.log;
  int network = run.Index("ui: text StartCanvas/StartUpPanel/errorObj/text_content \"请求App版本信息失败,请检查网络后重试!\"");
  int unknown = run.Index("ui: text StartCanvas/StartUpPanel/errorObj/text_content \"请求App版本信息失败,未知异常!\"");
  // Both lines must exist before their order is compared; a negative position for a missing first
  // line would pass the comparison.
  ASSERT_GE(network, 0);
  ASSERT_GE(unknown, 0);
  EXPECT_LT(network, unknown);
  EXPECT_EQ(Requests("POST").size(), 3u);
  EXPECT_TRUE(run.Showed("ui: shown StartCanvas/HallPanel"));
  // The panel's texts are fixed; standard error says what really happened, once each.
  const std::string check = "tilehaven run: start-up: the version check " + server->url() + "/v1/auth/check_version ";
  // A search from the end limited to position 0 matches only a prefix, so standard error has to
  // open with these two messages back to back, in this order, with nothing before or between them.
  EXPECT_EQ(run.errors.rfind(check + "failed: HTTP/1.1 500 Internal Server Error\n" + check +
                                 "was answered with what cannot be used: the version-check answer: line 1, column 1: syntax error ",
                             0),
            0u)
      << run.errors;
  EXPECT_EQ(run.errors.find("the log of this run"), std::string::npos) << "no pointer to the log after a clean end";
}

TEST_F(SampleAppTest, AnAnswerThatCannotBeReadOrLacksTheResourceKeysIsRetriedWithTheServer) {
  // 1e999 is well-formed JSON but far above the largest double, about 1.8e308, so the parser
  // itself refuses it.
  std::ofstream(folder.path() / "overflow.json") << R"({"code":0,"x":1e999})";
  // This one parses and its code is 0, so it fails only later, when the resource version and the
  // download server are looked up.
  std::ofstream(folder.path() / "lacking.json") << R"({"code":0})";
  StartServer({"--body", std::string(kCheckPath) + "=" + (folder.path() / "overflow.json").string() + ",1", "--body",
               std::string(kCheckPath) + "=" + (folder.path() / "lacking.json").string() + ",1"});
  AppRun run = Run({"--press", kAgree, "--press", kRetry, "--press", kRetry, "--press", kExitHall});
  ASSERT_EQ(run.exitCode, 0) << run.errors << run.log;

  // Two bad answers and one good one make three requests; a retry that reused the earlier answer
  // would leave fewer.
  EXPECT_EQ(Requests("POST").size(), 3u) << "each retry asks the server again";
  EXPECT_TRUE(run.Logged("the version-check answer cannot be used: the version-check answer: number overflow parsing '1e999'")) << run.log;
  EXPECT_TRUE(
      run.Logged(R"(the version-check answer cannot be used: no "tag" (the resource version), no "resource" (the download server))"))
      << run.log;
  int unknown = run.Index("ui: text StartCanvas/StartUpPanel/errorObj/text_content \"请求App版本信息失败,未知异常!\"");
  int hall = run.Index("ui: shown StartCanvas/HallPanel");
  ASSERT_GE(unknown, 0);
  // As the first position is at least 0, this also proves that the hall was shown.
  EXPECT_LT(unknown, hall);
  EXPECT_FALSE(run.Showed("ui: text StartCanvas/StartUpPanel/errorObj/text_content \"检测资源版本失败,请检查网络后重试!\""))
      << "the resource step never ran on a bad answer";
}

TEST_F(SampleAppTest, AVersionCheckThatStallsTimesOutIntoTheRetryPanel) {
  // Only the first check is slowed down; the retry gets its answer at the normal pace.
  StartServer({"--trickle", std::string(kCheckPath) + "=60000,1"});
  // The low-speed limit is lowered so that the client gives up on the stalled answer soon instead
  // of holding up the test.
  AppRun run = Run({"--set", "web_low_speed_time=1", "--press", kAgree, "--press", kRetry, "--press", kExitHall});
  ASSERT_EQ(run.exitCode, 0) << run.errors << run.log;
  EXPECT_TRUE(run.Logged("]请求版本信息失败:Request timeout result:ConnectionError\n")) << run.log;
  int network = run.Index("ui: text StartCanvas/StartUpPanel/errorObj/text_content \"请求App版本信息失败,请检查网络后重试!\"");
  int hall = run.Index("ui: shown StartCanvas/HallPanel");
  ASSERT_GE(network, 0);
  EXPECT_LT(network, hall);
  // One request that timed out and one from the retry.
  EXPECT_EQ(Requests("POST").size(), 2u);
}

// The answer must not point the resource pipeline at the device's own files.
TEST_F(SampleAppTest, AFileAddressForTheDownloadServerIsAFailedVersionCheck) {
  StartServer({}, R"({"code":0,"update":0,"tag":2,"resource":"file:///etc"})");
  // No retry is pressed, so the error panel stays up and the frame limit has to end the run, which
  // gives exit code 3.
  AppRun run = Run({"--press", kAgree, "--max-frames", "150"});
  EXPECT_EQ(run.exitCode, 3) << "stopped by --max-frames, still on the error panel: " << run.errors;
  EXPECT_TRUE(run.Showed("ui: text StartCanvas/StartUpPanel/errorObj/text_content \"请求App版本信息失败,未知异常!\""));
  EXPECT_EQ(run.errors.rfind("tilehaven run: start-up: the version check " + server->url() +
                                 "/v1/auth/check_version was answered with the download server address \"file:///etc\" cannot be used: "
                                 "not an http or https address\n",
                             0),
            0u)
      << run.errors;
  EXPECT_TRUE(Requests("GET").empty()) << "nothing is fetched from an unusable download server";
  EXPECT_FALSE(run.Showed("ui: shown StartCanvas/HallPanel"));
}

TEST_F(SampleAppTest, AFullDiskShowsItsOwnTextOnTheStartUpPanelNotTheNetworks) {
  // The small disk is mounted on the data folder before the app starts, so that everything the app
  // stores there counts against the 4 MiB. Where mounting is not possible the test is skipped with
  // the reason.
  tilehaven::test::SizeLimitedFolder disk(Data(), 4 * 1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  // Leaves 128 KiB free: the app can start and write a little, but preparing the resources runs
  // out of space.
  disk.LeaveFree(128 * 1024);
  StartServer();
  AppRun run = Run({"--press", kAgree, "--max-frames", "150"});
  EXPECT_EQ(run.exitCode, 3) << "stopped by --max-frames, still on the error panel: " << run.errors;
  EXPECT_TRUE(run.Showed(std::string("ui: text StartCanvas/StartUpPanel/errorObj/text_content \"") + OrvoABManager::kDiskFullText + "\""));
  // The general resource error asks the user to check the network, which would mislead when the
  // disk is full.
  EXPECT_FALSE(run.Showed("ui: text StartCanvas/StartUpPanel/errorObj/text_content \"检测资源版本失败,请检查网络后重试!\""));
  EXPECT_NE(run.errors.find(std::string("OrvoGameLuaFramework is not ready: 准备资源失败,")), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find(OrvoABManager::kDiskFullText), std::string::npos) << run.errors;
}

TEST_F(SampleAppTest, AForcedUpdateStopsOnTheForcedUpdatePanel) {
  // The answer is complete, with a resource version and a download server, so it is the update
  // value of 1 that stops the start here and not a missing key.
  StartServer({}, R"({"code":0,"update":1,"tag":2,"resource":"@SERVER_URL@","package":"@SERVER_URL@/app.apk"})");
  AppRun run = Run({"--press", kAgree, "--max-frames", "150"});
  EXPECT_EQ(run.exitCode, 3) << "stopped by --max-frames, still on the panel: " << run.errors;
  EXPECT_TRUE(run.Showed("ui: shown StartCanvas/StartUpPanel/forceUpdatePanel"));
  EXPECT_TRUE(run.Showed("ui: button StartCanvas/StartUpPanel/forceUpdatePanel/btn_update \"立即更新\""));
  // Even the first percent of the bar would mean that the resource step had begun.
  EXPECT_FALSE(run.Showed("ui: slider StartCanvas/StartUpPanel/slider_progress 1%"));
  EXPECT_TRUE(Requests("GET").empty()) << "nothing is made ready after a forced update";
}

TEST_F(SampleAppTest, AReadinessErrorShowsTheErrorPanelAndARetryMakesTheFrameworkReady) {
  // Fails the first request for the description of version 2 only, so the version check passes,
  // the error comes from the resource step, and the retry finds the file.
  StartServer({"--status", "/OrvoGameLuaFramework/2/StandaloneLinux64/project_build_info.json=500,1"});
  AppRun run = Run({"--press", kAgree, "--press", kRetry, "--press", kExitHall});
  ASSERT_EQ(run.exitCode, 0) << run.errors << run.log;
  EXPECT_TRUE(run.Logged("\n准备资源失败,检测更新出错:")) << run.log;
  int error = run.Index("ui: text StartCanvas/StartUpPanel/errorObj/text_content \"检测资源版本失败,请检查网络后重试!\"");
  int retry = run.Index("ui: press " + std::string(kRetry));
  int hall = run.Index("ui: shown StartCanvas/HallPanel");
  ASSERT_GE(error, 0);
  // The two comparisons chain the order error, retry, hall, and with the error at 0 or later they
  // also prove that the other two lines exist.
  EXPECT_LT(error, retry);
  EXPECT_LT(retry, hall);
  // The stored version shows that the retry finished the update rather than opening the hall on
  // the built-in resources.
  EXPECT_EQ(ReadFile(Data() / "OrvoGameLuaFramework" / "StandaloneLinux64" / "version.txt"), "2");
}

TEST_F(SampleAppTest, AMainThatRaisesAnErrorShowsTheStartErrorWithTheLuaTraceback) {
  // The server's version 2 of the framework, built from the sample with a Main that fails.
  RebuildSample("projects/OrvoGameLuaFramework/2/lua/Main.lua",
                "-- a hall whose Main fails\n"
                "local function OpenHall()\n"
                "  error('the hall cannot open')\n"
                "end\n"
                "function Main()\n"
                "  printWarning('broken hall: Main started')\n"
                "  OpenHall()\n"
                "end\n");
  StartServer();
  AppRun run = Run({"--press", kAgree, "--press", kRetry});
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  // Main got as far as its first statement, so the script loaded and the failure comes from
  // running it.
  EXPECT_TRUE(run.Logged("\nbroken hall: Main started\n")) << run.log;
  std::size_t failure = run.log.find("the Lua host did not start: Main.lua:3: the hall cannot open");
  ASSERT_NE(failure, std::string::npos) << run.log;
  // Starts at the failure, so that a traceback logged earlier for something else cannot satisfy
  // the check.
  std::size_t traceback = run.log.find("stack traceback:", failure);
  ASSERT_NE(traceback, std::string::npos) << run.log;
  EXPECT_NE(run.log.find("Main.lua:7:", traceback), std::string::npos) << "the call in Main: " << run.log;
  EXPECT_TRUE(run.Showed("ui: text StartCanvas/StartUpPanel/errorObj/text_content \"游戏脚本启动失败,请重新打开游戏!\""));
  EXPECT_FALSE(run.Showed("ui: shown StartCanvas/HallPanel"));
  EXPECT_NE(run.errors.find("tilehaven run: start-up: the Lua host did not start: Main.lua:3: the hall cannot open"), std::string::npos)
      << run.errors;
  // A run that ends in failure points to its log, unlike the clean end in the first test.
  EXPECT_NE(run.errors.find("tilehaven run: the log of this run is " + Cache(1).string() + "/player_log_"), std::string::npos)
      << run.errors;
}

TEST_F(SampleAppTest, ABrokenBuiltInProjectIsNamedOnStandardErrorBehindTheNetworkPanel) {
  StartServer();
  // Removed before the launch, so extracting the built-in project fails on a file that is missing
  // locally, while the server itself works.
  fs::remove(AppDir() / "builtin" / "OrvoGameLuaFramework" / "StandaloneLinux64" / "orvogameluaframework_lua.ab");
  AppRun run = Run({"--press", kAgree, "--max-frames", "150"});
  EXPECT_EQ(run.exitCode, 3) << run.errors;
  EXPECT_TRUE(run.Showed("ui: text StartCanvas/StartUpPanel/errorObj/text_content \"检测资源版本失败,请检查网络后重试!\""));
  // Position 0 makes this the very first message, and the full path names the file to repair,
  // which the panel's network text does not.
  EXPECT_EQ(run.errors.find("tilehaven run: start-up: OrvoGameLuaFramework is not ready: 准备资源失败,释放资源出错:Cannot read file " +
                            (AppDir() / "builtin" / "OrvoGameLuaFramework" / "StandaloneLinux64" / "orvogameluaframework_lua.ab").string()),
            0u)
      << run.errors;
  EXPECT_NE(run.errors.find("\ntilehaven run: stopped after 150 frames; the app had not quit\n"
                            "tilehaven run: the log of this run is " +
                            Cache(1).string() + "/player_log_"),
            std::string::npos)
      << run.errors;
}

TEST_F(SampleAppTest, AStartRoutineThatFailsEndsTheAppWithItsError) {
  StartServer();
  // A start-up panel template whose root lacks the panel component.
  fs::path panel = AppDir() / "resources" / "StartUp" / "StartUpPanel.json";
  std::string text = ReadFile(panel);
  // The template stays valid JSON with a known component type, so it loads, and the failure comes
  // from the panel component that is not there.
  Replace(text, "\"type\": \"StartUpPanel\"", "\"type\": \"CanvasGroup\"");
  std::ofstream(panel, std::ios::trunc) << text;
  // Nothing is pressed, as no panel ever appears. The frame limit is only a backstop: reaching it
  // would give exit code 3 instead of the 1 expected below.
  AppRun run = Run({"--max-frames", "300"});
  EXPECT_EQ(run.exitCode, 1) << "ended at once, not left on a blank screen: " << run.errors;
  EXPECT_EQ(run.errors.rfind("tilehaven run: start-up: stopped: StartUp/StartUpPanel: ", 0), 0u) << run.errors;
  EXPECT_NE(run.errors.find("\ntilehaven run: the log of this run is "), std::string::npos) << run.errors;
}

TEST_F(SampleAppTest, SigtermEndsTheRunWithTheTeardownOfAQuit) {
  StartServer();
  // Starts the process directly instead of through Run, because the test has to send a signal
  // while the app is still running. There is no exit press and no frame limit, so only the signal
  // can end it.
  std::vector<std::string> arguments = {"run",     AppDir().string(),
                                        "--data",  Data().string(),
                                        "--cache", Cache(1).string(),
                                        "--ui",    "plain",
                                        "--set",   "url=" + server->url() + "/v1",
                                        "--press", kAgree};
  tilehaven::test::ChildProcess app(tilehaven::test::Executable("tilehaven"), arguments);
  // Wait until the hall is shown, then stop the app as a system would.
  bool hall = false;
  while (std::optional<std::string> line = app.ReadLine(std::chrono::seconds(30))) {
    if (line->rfind("ui: shown StartCanvas/HallPanel", 0) == 0) {
      hall = true;
      break;
    }
  }
  ASSERT_TRUE(hall) << app.ErrorOutput();
  // Follows the shell convention for a run ended by a signal: SIGTERM is 15, so the status is 143.
  EXPECT_EQ(app.Stop(SIGTERM), 128 + SIGTERM);
  std::string log;
  // The log's file name is not fixed, so all files in this run's cache folder are joined, and only
  // after the process has ended and written its last lines.
  for (const auto& entry : fs::directory_iterator(Cache(1))) log += ReadFile(entry.path());
  // The Lua program's own quit callback wrote this line, which a process killed outright by the
  // signal could not have done.
  EXPECT_NE(log.find("\nhall 2: OnApplicationQuit\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace startup_e2e
