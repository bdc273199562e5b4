// The Android side and the debug console played from outside `tilehaven run` on the sample: a
// login through the stand-in SDK, callbacks from --native and the control input, and the debug
// options' addresses across two runs on one data directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sample_app_fixture.h"

namespace startup_e2e {
namespace {

constexpr const char* kServers = "ui: text StartCanvas/HallPanel/text_servers ";
constexpr const char* kNative = "ui: text StartCanvas/HallPanel/text_native ";

// `tilehaven run` on the sample that a test talks to while it runs.
class LiveRun {
 public:
  LiveRun(std::vector<std::string> arguments) : app_(tilehaven::test::Executable("tilehaven"), arguments) {}

  // Reads lines until one starts with `prefix`; returns it (fails the test at the end of the output).
  std::string Until(const std::string& prefix) {
    while (std::optional<std::string> line = app_.ReadLine(std::chrono::seconds(60))) {
      lines_.push_back(*line);
      if (line->rfind(prefix, 0) == 0) return *line;
    }
    ADD_FAILURE() << "the run ended without a line starting with " << prefix << "\n" << app_.ErrorOutput();
    return {};
  }
  void Send(const std::string& commands) { app_.WriteInput(commands); }
  int Finish() {
    while (std::optional<std::string> line = app_.ReadLine(std::chrono::seconds(60))) lines_.push_back(*line);
    return app_.Wait(std::chrono::seconds(30));
  }
  std::string errors() const { return app_.ErrorOutput(); }
  tilehaven::test::ChildProcess& process() { return app_; }

 private:
  tilehaven::test::ChildProcess app_;
  std::vector<std::string> lines_;
};

class NativeAndConsoleTest : public SampleAppTest {
 protected:
  std::vector<std::string> Arguments(int run, std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"run",     AppDir().string(),
                                          "--data",  Data().string(),
                                          "--cache", Cache(run).string(),
                                          "--ui",    "plain",
                                          "--set",   "url=" + server->url() + "/v1",
                                          "--press", kAgree};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }
};

TEST_F(NativeAndConsoleTest, ALoginThroughTheStandInAndCallbacksFromOutsideReachTheHallsLua) {
  StartServer();
  LiveRun run(Arguments(1, {"--platform", "Android", "--set", R"(android.login_answer={"uid":"10001"})", "--press",
                            "StartCanvas/HallPanel/btn_login", "--native", "WechatLoginCallback=code-1@1", "--control", "-"}));
  EXPECT_EQ(run.Until(kNative + std::string("\"登录结果: {\\\"uid\\\":\\\"10001\\\"}\"")).empty(), false);
  run.Send("native OnQuickPay {\"order\":\"A1\",\"state\":\"paid\"}\nnative OnQuickExit\nnative NoSuchCallback x\n");
  // The plain presenter shows a text that keeps changing once a second, so the payment's line may
  // be passed over on the screen; the log below has every callback.
  run.Until(kNative + std::string("\"退出: \""));
  run.Send("quit 4\n");
  EXPECT_EQ(run.Finish(), 4);
  EXPECT_NE(run.errors().find("control standard input: \"native NoSuchCallback x\": \"NoSuchCallback\" is not a native callback"),
            std::string::npos)
      << run.errors();

  std::string log = ReadFile(std::filesystem::directory_iterator(Cache(1))->path());
  // Sent in frame 1, before any Lua: it waited in the queue and reached the hall once it was up.
  EXPECT_NE(log.find("微信登录回调:code-1"), std::string::npos);
  EXPECT_NE(log.find("hall: native WechatLoginCallback code-1"), std::string::npos);
  EXPECT_LT(log.find("hall: native WechatLoginCallback"), log.find("hall: native OnQuickLoginCallback"));
  EXPECT_LT(log.find("hall: native OnQuickLoginCallback"), log.find("hall: native OnQuickPay {\"order\":\"A1\",\"state\":\"paid\"}"));
  EXPECT_LT(log.find("hall: native OnQuickPay"), log.find("hall: native OnQuickExit"));
}

TEST_F(NativeAndConsoleTest, TheDebugOptionsSetAGamesAddressAndAnotherRunPutsTheRememberedOneBack) {
  StartServer();
  // The hall points hzmj's tables at the table mode of the server that answered the version check.
  const std::string table = "ws://" + server->url().substr(std::string("http://").size()) + "/game?mode=table&heartbeat=3000&seed=1";
  const std::string defaults = "\"红中麻将: " + table + "   国标麻将: ws://127.0.0.1:9102/gbmj\"";
  {
    LiveRun run(Arguments(1, {"--set", "debug_console_code=2468", "--control", "-"}));
    EXPECT_EQ(run.Until(kServers), kServers + defaults);
    run.Send("console show 1111\nconsole show 2468\nconsole set HZMJ_URL ws://tester:7/hzmj\nconsole press SetHZMJUrl\n");
    EXPECT_EQ(run.Until(kServers), kServers + std::string("\"红中麻将: ws://tester:7/hzmj   国标麻将: ws://127.0.0.1:9102/gbmj\""));
    // Nothing remembered for gbmj: the field shows the configuration's address, which stays.
    run.Send("console press ResetGBMJUrl\n");
    const std::string field = "debug: text 设置国标麻将Url/输入URL (GBMJ_URL) \"ws://127.0.0.1:9102/gbmj\"";
    EXPECT_EQ(run.Until(field), field);
    run.Send("quit\n");
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_NE(run.errors().find("\"console show 1111\": wrong entry code"), std::string::npos) << run.errors();
  }
  // A second run on the same data: the Lua configuration starts from its defaults until "重置URL".
  fs::path pipe = folder.path() / "control.fifo";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  LiveRun run(Arguments(2, {"--set", "debug_console_code=2468", "--control", pipe.string()}));
  EXPECT_EQ(run.Until(kServers), kServers + defaults);
  int writer = ::open(pipe.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  std::string commands = "console show 2468\nconsole press ResetHZMJUrl\n";
  ASSERT_EQ(::write(writer, commands.data(), commands.size()), static_cast<ssize_t>(commands.size()));
  EXPECT_EQ(run.Until(kServers), kServers + std::string("\"红中麻将: ws://tester:7/hzmj   国标麻将: ws://127.0.0.1:9102/gbmj\""));
  ::close(writer);  // the writer may go: the run keeps reading the pipe
  writer = ::open(pipe.c_str(), O_WRONLY);
  ASSERT_EQ(::write(writer, "quit\n", 5), 5);
  ::close(writer);
  EXPECT_EQ(run.Finish(), 0);
}

TEST_F(NativeAndConsoleTest, BadDeviceOptionsAreUsageErrorsThatSayWhy) {
  struct Case {
    std::vector<std::string> options;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"--native", "WechatLogin=x"}, "\"WechatLogin\" is not a native callback; the receivers are WechatLoginCallback"},
      {{"--native", "OnQuickPay"}, "--native takes NAME=PARAM[@FRAME], not \"OnQuickPay\""},
      {{"--native", "OnQuickPay=x@0"}, "the frame must be a whole number above 0, not \"0\""},
      {{"--audio", "loud"}, "--audio should be auto, none or wav:FILE, not \"loud\""},
      {{"--control", "-", "--ui", "tty"}, "--control - reads standard input, which --ui tty reads keys from"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"run", AppDir().string()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    tilehaven::test::ChildProcess app(tilehaven::test::Executable("tilehaven"), arguments);
    while (app.ReadLine(std::chrono::seconds(10))) {
    }
    EXPECT_EQ(app.Wait(std::chrono::seconds(10)), 2) << c.options[1];
    EXPECT_NE(app.ErrorOutput().find(c.message), std::string::npos) << app.ErrorOutput();
  }
}

}  // namespace
}  // namespace startup_e2e
