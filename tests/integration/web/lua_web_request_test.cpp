// Web requests from Lua against the dev server: a script sends, waits with Yield and reads the
// answer; what went out is read back from the server's request log.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/dev_server.h"
#include "unit/lua_host/lua_fixture.h"
#include "web_fixture.h"

namespace tilehaven::test {
namespace {

// Drives the Lua side of web requests from end to end and compares what the script sees with what
// the server received. SetUp starts a dev server with a fixed answer and a request log, then gives
// the script the server's address and two helper functions. A script collects mismatches in the
// Lua table failures and sets done at its end. RunUntilDone turns frames until then, after which
// the C++ side reads Failures and Logged.
class LuaWebRequestTest : public ShellLuaTest {
 protected:
  void SetUp() override {
    ShellLuaTest::SetUp();
    // The files come before the server, whose command line names the root folder and the answer
    // file.
    WriteFile(folder.path() / "root" / "hello.txt", "hello, tilehaven\n");
    WriteFile(folder.path() / "answer.json", R"({"code":0,"tag":3})");
    server_.emplace(folder.path() / "root", std::vector<std::string>{"--check-version", (folder.path() / "answer.json").string(),
                                                                     "--request-log", (folder.path() / "requests.jsonl").string()});
    lua->Set("server", server_->url());
    // check records a mismatch and goes on, so a single run can report several. errorOf turns a
    // raised error into text and strips a leading "chunk:line: " position, which lets the expected
    // messages stay the same when the script's lines move.
    Run(R"(
      failures = {}
      function check(what, got, want)
        if got ~= want then failures[#failures + 1] = what .. ': got ' .. tostring(got) .. ', want ' .. tostring(want) end
      end
      function errorOf(f)
        local ok, e = pcall(f)
        return ok and '(no error)' or (tostring(e):gsub('^[^:]*:%d+: ', ''))
      end
    )");
  }

  // Frames (servicing I/O between them, as the real loop does) until the script sets `done`.
  ::testing::AssertionResult RunUntilDone() {
    // A script that raises an error before its last line leaves done unset, so without this limit
    // the loop would not end.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Until the script assigns it, done is nil. Comparing it with true gives a real boolean for
    // Eval<bool> in that case too.
    while (!Eval<bool>("done == true")) {
      if (std::chrono::steady_clock::now() > give_up) return ::testing::AssertionFailure() << "the script did not finish";
      engine->RunFrame();
      TransferPump::Instance().WaitFor(std::chrono::milliseconds(2));
    }
    return ::testing::AssertionSuccess();
  }
  std::vector<std::string> Failures() { return Eval<std::vector<std::string>>("failures"); }
  std::vector<nlohmann::json> Logged() const {
    std::vector<nlohmann::json> requests;
    std::istringstream lines(ReadFile(folder.path() / "requests.jsonl"));
    // The log holds one JSON object per line, in the order the requests arrived. An empty log
    // gives an empty list, and a line that is not valid JSON makes parse throw.
    for (std::string line; std::getline(lines, line);) requests.push_back(nlohmann::json::parse(line));
    return requests;
  }

  // Declared before server_ and therefore destroyed after it, so the folder with the served files
  // and the log outlives the server object.
  TemporaryFolder folder;
  std::optional<DevServer> server_;
};

TEST_F(LuaWebRequestTest, AScriptPostsWaitsWithYieldAndReadsTheAnswer) {
  // The script runs as a coroutine because Yield has to suspend it while frames go on. It sends
  // four requests, each after the one before has finished: the JSON POST, the form POST, the GET
  // of a missing file and the PUT. That order fixes the log indexes 0 to 3 used below. The check
  // straight after SendWebRequest relies on a transfer never completing inside the send.
  Run(R"(
    local Networking = Engine.Networking
    StartCoroutine(function()
      local request = HttpManager.Post(server .. '/v1/auth/check_version', '{"u_id":7}')
      check('unsent', request.isSent, false)
      local operation = request:SendWebRequest()
      check('not done inside the send', operation.isDone, false)
      Yield(operation)
      check('operation done', operation.isDone, true)
      check('operation request', operation.webRequest, request)
      check('result', request.result, Networking.WebRequestResult.Success)
      check('code', request.responseCode, 200)
      check('error', request.error, '')
      check('text', request.downloadHandler.text, '{"code":0,"tag":3}')
      check('data', request.downloadHandler.data, '{"code":0,"tag":3}')
      check('upload', request.uploadHandler.data, '{"u_id":7}')
      check('no content type', request.uploadHandler.contentType, '')
      check('answer type', request:GetResponseHeader('content-type'), 'application/json')
      check('headers table', request:GetResponseHeaders()['Content-Type'] or request:GetResponseHeaders()['content-type'], 'application/json')
      request:Dispose()
      check('handlers released', request.downloadHandler, nil)

      local form = Networking.WebForm.New()
      form:AddField('name', '麻将 hall')
      form:AddField('seat', '2')
      local own = Networking.WebRequest.Post(server .. '/v1/auth/check_version', form)
      own:SetRequestHeader('X-Trace', 'lua')
      check('header reads back', own:GetRequestHeader('x-trace'), 'lua')
      own.timeout = 30
      Yield(own:SendWebRequest())
      check('form answer', own.downloadHandler.text, '{"code":0,"tag":3}')
      check('after send', errorOf(function() own.url = 'http://127.0.0.1:1/' end),
            'WebRequest: cannot change the URL of ' .. server .. '/v1/auth/check_version after it was sent or aborted')

      local missing = Networking.WebRequest.Get(server .. '/missing.txt')
      Yield(missing:SendWebRequest())
      check('404 result', missing.result, Networking.WebRequestResult.ProtocolError)
      check('404 code', missing.responseCode, 404)
      check('404 error', missing.error, 'HTTP/1.1 404 Not Found')

      local raw = Networking.WebRequest.New(server .. '/hello.txt', 'PUT')
      raw.uploadHandler = Networking.UploadHandlerRaw.New('\0bytes')
      raw.uploadHandler.contentType = 'application/octet-stream'
      raw.downloadHandler = Networking.DownloadHandlerBuffer.New()
      Yield(raw:SendWebRequest())
      done = true
    end)
  )");
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(Failures(), std::vector<std::string>{});

  std::vector<nlohmann::json> logged = Logged();
  // Stops the test here on a wrong count, since the lines below index up to entry 3.
  ASSERT_EQ(logged.size(), 4u);
  EXPECT_EQ(logged[0]["method"], "POST");
  EXPECT_EQ(logged[0]["body"], R"({"u_id":7})");
  EXPECT_FALSE(logged[0]["headers"].contains("content-type")) << "HttpManager.Post sets no header";
  // Form encoding turns the space into + and the two Chinese characters into their six UTF-8
  // bytes, and joins the fields with & in the order they were added.
  EXPECT_EQ(logged[1]["body"], "name=%E9%BA%BB%E5%B0%86+hall&seat=2");
  EXPECT_EQ(logged[1]["headers"]["content-type"], "application/x-www-form-urlencoded");
  // The script set X-Trace, but the log keeps header names in lower case, so lookups here must use
  // lower case too.
  EXPECT_EQ(logged[1]["headers"]["x-trace"], "lua");
  EXPECT_EQ(logged[3]["method"], "PUT");
  EXPECT_EQ(logged[3]["headers"]["content-type"], "application/octet-stream");
  // The raw string passes \0 on to Lua, which reads it as one zero byte. With the five letters of
  // "bytes" that makes 6, so a body cut at the zero byte would show up here.
  EXPECT_EQ(logged[3]["headers"]["content-length"], "6");
}

TEST_F(LuaWebRequestTest, ARequestDroppedUnsentNeverReachesTheServerAndMisuseRaises) {
  // The first request is created without being sent or kept, and collectgarbage gives Lua the
  // chance to drop it. The second is misused before it is sent: a negative time-out, a line break
  // in a header value, then a send after Abort. These must raise errors, while Abort itself raises
  // nothing and leaves its outcome in error and result.
  Run(R"(
    local Networking = Engine.Networking
    HttpManager.Post(server .. '/v1/auth/check_version', 'never sent')
    collectgarbage()
    local request = Networking.WebRequest.Get(server .. '/hello.txt')
    check('negative time-out', errorOf(function() request.timeout = -1 end),
          'WebRequest.timeout: -1 is negative; 0 means no time-out')
    check('bad header', errorOf(function() request:SetRequestHeader('X-Bad', 'a\r\nb') end),
          'WebRequest: the value of header X-Bad holds a line break')
    check('no such overload', errorOf(function() Networking.WebRequest.Post(server, 5) end),
          'invalid arguments to method: Engine.Networking.WebRequest.Post')
    request:Abort()
    check('aborted', request.error, 'Request aborted')
    check('aborted result', request.result, Networking.WebRequestResult.ConnectionError)
    check('send after abort', errorOf(function() request:SendWebRequest() end),
          'WebRequest: cannot send it again of ' .. server .. '/hello.txt after it was sent or aborted')
    done = true
  )");
  ASSERT_TRUE(RunUntilDone());
  // The script never yields, so done may be set before a single frame has run. These extra frames
  // give a request that was started by mistake time to reach the log before it is checked.
  for (int i = 0; i < 5; ++i) {
    engine->RunFrame();
    TransferPump::Instance().WaitFor(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(Failures(), std::vector<std::string>{});
  EXPECT_TRUE(Logged().empty());
}

}  // namespace
}  // namespace tilehaven::test
