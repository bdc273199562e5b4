// HttpManager: the prepared POST, address normalisation and refusal, and the xdg-open handler.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "net/HttpManager.h"
#include "platform/services/application.h"
#include "platform/services/desktop_open_url.h"
#include "platform/user_notices.h"
#include "platform/web/download_handler_buffer.h"
#include "platform/web/upload_handler.h"
#include "platform/web/web_requests.h"
#include "support/engine_fixture.h"
#include "support/test_paths.h"

namespace tilehaven::test {
namespace {

// Checks how requests are built and how addresses are opened, first inside the process and then
// through a real child process. The first fixture replaces Application's open-URL handler with one
// that records addresses, so the tests see what OpenUrl hands on without starting a program. The
// second fixture puts a fake opener first on PATH, installs the desktop handler and reads back the
// arguments the child received. Both let the base SetUp run first and install their handler after
// it.
class HttpManagerTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The lambda keeps a pointer to this fixture, so it must not be called once the test object is
    // gone.
    Application::SetOpenUrlHandler([this](const std::string& url) { opened.push_back(url); });
  }
  std::vector<std::string> opened;
};

TEST_F(HttpManagerTest, PostPreparesAnUnsentRequest) {
  // The mix of ASCII and multi-byte characters would expose a change of encoding, or a length
  // counted in characters instead of bytes.
  const std::string body = R"({"u_id":0,"os":"0","名":"百家"})";
  auto request = HttpManager::Post("http://127.0.0.1:9/v1/auth/check_version", body);
  EXPECT_EQ(request->method(), "POST");
  EXPECT_EQ(request->url(), "http://127.0.0.1:9/v1/auth/check_version");
  EXPECT_NE(dynamic_cast<DownloadHandlerBuffer*>(request->downloadHandler().get()), nullptr);
  // An ASSERT, because the lines below dereference the handler.
  ASSERT_NE(request->uploadHandler(), nullptr);
  const std::vector<std::uint8_t>& sent = request->uploadHandler()->data();
  EXPECT_EQ(std::string(sent.begin(), sent.end()), body) << "the UTF-8 bytes, unchanged";
  EXPECT_EQ(request->uploadHandler()->contentType(), "");
  EXPECT_TRUE(request->requestHeaders().empty());
  EXPECT_TRUE(request->disposeDownloadHandlerOnDispose());
  EXPECT_TRUE(request->disposeUploadHandlerOnDispose());
  EXPECT_FALSE(request->isSent());
  EXPECT_FALSE(request->isDone());
  Frames(3);
  EXPECT_FALSE(request->isDone()) << "nothing happens until the caller sends it";
  EXPECT_EQ(WebRequests::activeCount(), 0u);

  // An empty body still gets an upload handler, one with no bytes, so callers need not expect null
  // here.
  auto empty = HttpManager::Post("http://127.0.0.1:9/x", "");
  EXPECT_TRUE(empty->uploadHandler()->data().empty());
}

TEST_F(HttpManagerTest, DisposeReleasesBothHandlers) {
  auto request = HttpManager::Post("http://127.0.0.1:9/x", "body");
  request->Dispose();
  EXPECT_EQ(request->downloadHandler(), nullptr);
  EXPECT_EQ(request->uploadHandler(), nullptr);
  // Done becomes true although the request was never sent, so after Dispose it does not mean that
  // a reply came.
  EXPECT_TRUE(request->isDone());
}

TEST_F(HttpManagerTest, OpenUrlPassesTheNormalForm) {
  struct Case {
    std::string given;
    std::string opened;
  };
  // A port goes when it is the scheme's default, compared as a number: 080 is 80 and is dropped
  // for http, while 8443 stays. In /a/./b/../c the single dot vanishes and the double dot removes
  // b, which leaves /a/c; going above the root stops at the root. An existing escape only has its
  // digits put in upper case (%7e to %7E), but a lone % becomes %25. Non-ASCII path characters are
  // escaped by UTF-8 byte, and a non-ASCII host is left as it is.
  const Case cases[] = {
      {"HTTPS://Example.COM", "https://example.com/"},
      {"  https://example.com/download  ", "https://example.com/download"},
      {"http://example.com:80/a/./b/../c", "http://example.com/a/c"},
      {"https://example.com:443/", "https://example.com/"},
      {"https://example.com:8443/x", "https://example.com:8443/x"},
      {"http://example.com:080/", "http://example.com/"},
      {"https://example.com/a b?q=1 2#part two", "https://example.com/a%20b?q=1%202#part%20two"},
      {"https://example.com/mj/agreement/?type=yhxy", "https://example.com/mj/agreement/?type=yhxy"},
      {"https://example.com/a;b?c=$(d)&e='f'", "https://example.com/a;b?c=$(d)&e='f'"},
      {"https://example.com/\"<x>\"`{|}^", "https://example.com/%22%3Cx%3E%22%60%7B%7C%7D%5E"},
      {"https://example.com/%7euser/100%", "https://example.com/%7Euser/100%25"},
      {"https://example.com/路径", "https://example.com/%E8%B7%AF%E5%BE%84"},
      {"https://例子.测试/", "https://例子.测试/"},
      {"http://User:Pw@Host.Example/p", "http://User:Pw@host.example/p"},
      {"http://[::1]:80/x", "http://[::1]/x"},
      {"http://[::1]:8080", "http://[::1]:8080/"},
      {"https://example.com\\dir\\file", "https://example.com/dir/file"},
      {"https://example.com/../../up", "https://example.com/up"},
      {"https://example.com?only=query", "https://example.com/?only=query"},
  };
  for (const Case& item : cases) {
    opened.clear();
    HttpManager::OpenUrl(item.given);
    // Comparing the whole vector also proves that the handler ran exactly once for the address.
    EXPECT_EQ(opened, (std::vector<std::string>{item.opened})) << item.given;
  }
}

TEST_F(HttpManagerTest, OpenUrlRefusesWhatIsNotAnAbsoluteHttpAddress) {
  struct Case {
    std::string given;
    std::string reason;
  };
  const Case cases[] = {
      {"", "not an absolute address"},
      {"www.example.com", "not an absolute address"},
      {"/mj/agreement/?type=yhxy", "not an absolute address"},
      {"http:/example.com/x", "not an absolute address"},
      {"1http://example.com/", "not an absolute address"},
      {"file:///etc/passwd", "not an http or https address"},
      {"javascript:alert(1)", "not an http or https address"},
      {"mailto:someone@example.com", "not an http or https address"},
      {"ftp://example.com/x", "not an http or https address"},
      {"http://", "no host name"},
      {"http:///path", "no host name"},
      {"http://user@:80/", "no host name"},
      {"http://exa mple.com/", "invalid host name"},
      {"http://example.com;rm/", "invalid host name"},
      {"http://example.com:99999/", "invalid port"},
      {"http://example.com:8x/", "invalid port"},
  };
  for (const Case& item : cases) {
    try {
      HttpManager::OpenUrl(item.given);
      // Reached only when OpenUrl returned normally, which would otherwise pass unnoticed.
      ADD_FAILURE() << "opened " << item.given;
    } catch (const std::invalid_argument& error) {
      std::string message = error.what();
      // The message must quote the address as given; for the empty address this looks for two
      // quotes in a row.
      EXPECT_NE(message.find("\"" + item.given + "\""), std::string::npos) << message;
      EXPECT_NE(message.find(item.reason), std::string::npos) << item.given << ": " << message;
    }
  }
  EXPECT_TRUE(opened.empty());
}

// A fake xdg-open first on PATH that writes its arguments, one per line, then a line "end".
class XdgOpenTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::path script = folder.path() / "bin/xdg-open";
    std::filesystem::create_directories(script.parent_path());
    // The script collects its lines in a .tmp file and renames it at the end, so the record
    // appears complete or not at all. The temporary stream closes at the end of this statement,
    // before the file is made executable.
    std::ofstream(script) << "#!/bin/sh\n"
                             "out=\"$XDG_OPEN_RECORD\"\n"
                             "for argument in \"$@\"; do printf '%s\\n' \"$argument\" >> \"$out.tmp\"; done\n"
                             "echo end >> \"$out.tmp\"\n"
                             "mv \"$out.tmp\" \"$out\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    // A std::string cannot be built from null, so an unset PATH is kept as empty text.
    savedPath = path != nullptr ? path : "";
    ::setenv("PATH", (script.parent_path().string() + ":" + savedPath).c_str(), 1);
    ::setenv("XDG_OPEN_RECORD", record().c_str(), 1);
    InstallDesktopOpenUrlHandler();
  }
  // The environment belongs to the whole process, so later tests would inherit the fake opener if
  // PATH were not put back.
  void TearDown() override {
    ::setenv("PATH", savedPath.c_str(), 1);
    ::unsetenv("XDG_OPEN_RECORD");
    EngineTest::TearDown();
  }
  std::string record() const { return (folder.path() / "argv.txt").string(); }

  // The opener runs detached, so wait (bounded) for the record it writes last.
  std::vector<std::string> RecordedArguments() {
    // After a timeout the file cannot be opened and the result is empty, so the caller's
    // comparison fails instead of hanging.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(record()) && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream in(record());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> errors;
    for (const auto& message : logged) {
      if (message.type == LogType::Error) errors.push_back(message.condition);
    }
    return errors;
  }

  TemporaryFolder folder;
  std::string savedPath;
};

// The address carries a semicolon, a $( ) and backticks, and a shell reading it would create the
// marker file. Only spaces and backticks are escaped, as %20 and %60; the other shell characters
// reach the opener unchanged.
TEST_F(XdgOpenTest, TheAddressIsOneArgumentAndNoShellReadsIt) {
  std::string marker = (folder.path() / "pwned").string();
  HttpManager::OpenUrl("https://example.com/a b;touch " + marker + "?q=$(touch " + marker + ")&r=`touch " + marker + "`");
  std::string expected = "https://example.com/a%20b;touch%20" + marker + "?q=$(touch%20" + marker + ")&r=%60touch%20" + marker + "%60";
  // This waits for the opener to finish, so the marker is looked for only after it has run.
  EXPECT_EQ(RecordedArguments(), (std::vector<std::string>{expected, "end"}));
  EXPECT_FALSE(std::filesystem::exists(marker)) << "nothing in the address ran as a command";
  EXPECT_TRUE(Errors().empty());
}

// These calls skip HttpManager, so the handler has to check the address itself. It logs an error
// where OpenUrl throws.
TEST_F(XdgOpenTest, TheHandlerItselfRefusesOtherAddresses) {
  Application::OpenURL("file:///etc/passwd");
  Application::OpenURL("--help");
  std::vector<std::string> errors = Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("\"file:///etc/passwd\""), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("not an absolute address"), std::string::npos) << errors[1];
  // A valid address gives the test a record to wait for; a missing record alone could just mean a
  // slow opener.
  Application::OpenURL("http://example.com/after");
  EXPECT_EQ(RecordedArguments(), (std::vector<std::string>{"http://example.com/after", "end"})) << "only the valid one ran";
}

// PATH changes after SetUp has installed the handler, so the opener has to be looked up when an
// address is opened.
TEST_F(XdgOpenTest, WithoutAnOpenerTheConsoleSaysSoOnceAndThePersonGetsEachAddress) {
  ::setenv("PATH", (folder.path() / "empty").c_str(), 1);
  testing::internal::CaptureStderr();
  Application::OpenURL("https://example.com/a");
  Application::OpenURL("https://example.com/b");
  std::string notices = testing::internal::GetCapturedStderr();
  // Two calls leave one error, while the notice to the person is repeated for both addresses.
  EXPECT_EQ(Errors(), (std::vector<std::string>{"no program to open addresses (install xdg-utils)"}));
  EXPECT_EQ(UserNotices::latest(), "open this address yourself: https://example.com/b");
  EXPECT_EQ(notices, "open this address yourself: https://example.com/a\nopen this address yourself: https://example.com/b\n");
}

}  // namespace
}  // namespace tilehaven::test
