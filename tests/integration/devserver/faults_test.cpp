// Fault injection: dropped connections, fixed statuses and bodies, flipped bytes and delays.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "served_files.h"
#include "support/curl_client.h"
#include "support/dev_server.h"
#include "support/test_paths.h"

namespace tilehaven::test {
namespace {

// Gives the server fault options on its command line and checks with a curl client how each one
// spoils a response. A rule names a path and a value, often with a number of times after a comma;
// once those are used up the path answers normally again, and without a number the rule stays in
// force. Each test calls Start once with its rules, and the order of its requests matters, since a
// request can use up a rule that the next one would have met. The large file has a known pattern,
// so any cut, shift or changed byte shows in a comparison.
constexpr std::string_view bundle = "/OrvoGameLuaFramework/1.0.1/StandaloneLinux64/lua.ab";
constexpr std::string_view check_version = "/v1/auth/check_version";

class FaultsTest : public ::testing::Test {
 protected:
  FaultsTest() {
    // The leading slash is removed because appending an absolute path with / would discard the
    // folder in front of it.
    WriteFile(folder_ / "root" / std::string(bundle.substr(1)), pattern_);
    WriteFile(folder_ / "root/hello.txt", "hello\n");
    WriteFile(folder_ / "answer.json", R"({"code":0,"tag":3})");
    WriteFile(folder_ / "not-json.html", "<html>gateway</html>");
  }

  // Starts the server with these fault options and the version check answer.
  DevServer& Start(std::vector<std::string> faults) {
    // Inserted in front, so the fault options keep their own order, which decides between several
    // rules for one path.
    faults.insert(faults.begin(), {"--check-version", (folder_ / "answer.json").string()});
    // A second call would destroy the running server, and the reference returned earlier would
    // then be stale.
    server_.emplace(folder_ / "root", faults);
    return *server_;
  }

  // Builds the PATH=VALUE form of an option: "/hello.txt" and "200,1" become "/hello.txt=200,1".
  std::string Rule(std::string_view path, const std::string& value) { return std::string(path) + "=" + value; }

  TemporaryFolder folder_;
  // Members are initialised before the constructor's body runs, so the pattern is ready when the
  // files are written.
  std::string pattern_ = Pattern(pattern_size);
  std::optional<DevServer> server_;
  CurlClient client_;
};

TEST_F(FaultsTest, DropOnceCutsTheFirstBodyAndARangeResumesIt) {
  DevServer& server = Start({"--drop-after", Rule(bundle, "1000,1")});
  HttpResponse cut = client_.Get(server.Url(bundle));
  // curl reports a partial file because the header promised the full length and the connection
  // closed after 1000 bytes.
  EXPECT_EQ(cut.curl_code, CURLE_PARTIAL_FILE) << cut.curl_error;
  EXPECT_EQ(cut.status, 200);
  EXPECT_EQ(cut.body, pattern_.substr(0, 1000));

  HttpResponse rest = client_.Get(server.Url(bundle), {"Range: bytes=1000-"});
  ASSERT_EQ(rest.curl_code, CURLE_OK) << rest.curl_error;
  EXPECT_EQ(rest.status, 206);
  // The second request meets no rule any more, so the two pieces join at offset 1000 into the
  // whole file.
  EXPECT_EQ(cut.body + rest.body, pattern_);
}

TEST_F(FaultsTest, DropEveryTimeCountsTheBytesOfEachResponse) {
  DevServer& server = Start({"--drop-after", Rule(bundle, "1000")});
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(client_.Get(server.Url(bundle)).body_size, 1000u);
  }
  HttpResponse ranged = client_.Get(server.Url(bundle), {"Range: bytes=5000-"});
  EXPECT_EQ(ranged.curl_code, CURLE_PARTIAL_FILE);
  // The count starts at the first byte of the response and not of the file: a range from 5000
  // brings bytes 5000 to 5999.
  EXPECT_EQ(ranged.body, pattern_.substr(5000, 1000));
  EXPECT_EQ(client_.Get(server.Url("/hello.txt")).body, "hello\n");  // other paths are untouched
}

TEST_F(FaultsTest, DropAfterZeroSendsOnlyTheHeader) {
  DevServer& server = Start({"--drop-after", Rule(bundle, "0")});
  HttpResponse response = client_.Get(server.Url(bundle));
  EXPECT_EQ(response.curl_code, CURLE_PARTIAL_FILE);
  // The header still announces the full size, so the client can tell that the empty body was cut
  // off.
  EXPECT_EQ(response.Header("content-length"), std::to_string(pattern_size));
  EXPECT_EQ(response.body_size, 0u);
}

TEST_F(FaultsTest, AHeadProbeLeavesADropOnceRuleForTheGet) {
  DevServer& server = Start({"--drop-after", Rule(bundle, "10,1")});
  // HEAD has no body to cut. If it used up the single drop, the first GET would bring the whole
  // file instead of 10 bytes.
  EXPECT_EQ(client_.Head(server.Url(bundle)).curl_code, CURLE_OK);
  EXPECT_EQ(client_.Get(server.Url(bundle)).body_size, 10u);
  EXPECT_EQ(client_.Get(server.Url(bundle)).body_size, pattern_size);
}

TEST_F(FaultsTest, StatusRulesAnswerInCommandLineOrderUntilUsedUp) {
  DevServer& server = Start({"--status", Rule(bundle, "500,1"), "--status", Rule(bundle, "404,2"), "--status", Rule("/hello.txt", "503")});
  std::vector<long> seen;
  for (int attempt = 0; attempt < 5; ++attempt) seen.push_back(client_.Get(server.Url(bundle)).status);
  // One 500, then two 404, then no rule is left: a later rule waits until the one before it is
  // used up.
  EXPECT_EQ(seen, (std::vector<long>{500, 404, 404, 200, 200}));
  EXPECT_EQ(client_.Head(server.Url("/hello.txt")).status, 503);
  EXPECT_EQ(client_.Get(server.Url("/hello.txt")).status, 503);
  EXPECT_EQ(client_.Post(server.Url(check_version), "{}").status, 200);
}

TEST_F(FaultsTest, StatusAndBodyRulesCountTheirUsesApart) {
  // A gateway error page, then a page that is not JSON with status 200, then the real answer.
  DevServer& server =
      Start({"--status", Rule(check_version, "502,1"), "--body", Rule(check_version, (folder_ / "not-json.html").string() + ",2")});
  HttpResponse gateway = client_.Post(server.Url(check_version), "{}");
  EXPECT_EQ(gateway.status, 502);
  EXPECT_EQ(gateway.body, "<html>gateway</html>");
  HttpResponse not_json = client_.Post(server.Url(check_version), "{}");
  EXPECT_EQ(not_json.status, 200);
  EXPECT_EQ(not_json.body, "<html>gateway</html>");
  EXPECT_EQ(client_.Post(server.Url(check_version), "{}").body, R"({"code":0,"tag":3})");
}

TEST_F(FaultsTest, AFixedBodyReplacesTheFileAndHonoursRanges) {
  DevServer& server = Start({"--body", Rule("/hello.txt", (folder_ / "not-json.html").string()),  //
                             "--status", Rule("/gone.txt", "410"),                                //
                             "--body", Rule("/gone.txt", (folder_ / "answer.json").string())});
  EXPECT_EQ(client_.Get(server.Url("/hello.txt")).body, "<html>gateway</html>");
  // "<html>" takes up offsets 0 to 5, so bytes 6 to 12 are the seven letters of "gateway".
  HttpResponse ranged = client_.Get(server.Url("/hello.txt"), {"Range: bytes=6-12"});
  EXPECT_EQ(ranged.status, 206);
  EXPECT_EQ(ranged.body, "gateway");
  // No such file is in the served folder; the rules alone make up this answer.
  HttpResponse gone = client_.Get(server.Url("/gone.txt"));  // a status and a body together
  EXPECT_EQ(gone.status, 410);
  EXPECT_EQ(gone.body, R"({"code":0,"tag":3})");
}

TEST_F(FaultsTest, FlipByteInvertsOneByteOfTheContentWhereverARangeStarts) {
  DevServer& server = Start({"--flip-byte", Rule(bundle, "5000")});
  std::string expected = pattern_;
  expected[5000] = static_cast<char>(expected[5000] ^ 0xff);
  EXPECT_EQ(client_.Get(server.Url(bundle)).body, expected);
  // The offset belongs to the file, so in this range the changed byte is the eleventh, and a range
  // from 5001 misses it.
  EXPECT_EQ(client_.Get(server.Url(bundle), {"Range: bytes=4990-5009"}).body, expected.substr(4990, 20));
  EXPECT_EQ(client_.Get(server.Url(bundle), {"Range: bytes=5001-"}).body, pattern_.substr(5001));
}

TEST_F(FaultsTest, FlipByteOnceCorruptsOnlyTheFirstDownload) {
  DevServer& server = Start({"--flip-byte", Rule(bundle, "0,1"), "--flip-byte", Rule("/hello.txt", "999")});
  // Offset 0 is inverted for one download only; fetching again gives good content, as a client's
  // retry would need.
  EXPECT_NE(client_.Get(server.Url(bundle)).body, pattern_);
  EXPECT_EQ(client_.Get(server.Url(bundle)).body, pattern_);
  EXPECT_EQ(client_.Get(server.Url("/hello.txt")).body, "hello\n");  // an offset past the end changes nothing
}

// Delays are shown without measuring time: a request whose timeout is far shorter than the delay
// cannot succeed, and one that succeeds within a timeout far shorter than the delay was not held.
TEST_F(FaultsTest, DelayHoldsBackTheResponsesOfItsPath) {
  DevServer& server = Start({"--delay", Rule("/hello.txt", "60000,1")});
  HttpRequest impatient;
  impatient.url = server.Url("/hello.txt");
  impatient.timeout_ms = 300;
  EXPECT_EQ(client_.Send(impatient).curl_code, CURLE_OPERATION_TIMEDOUT);

  // The same request with a longer limit, still only half the delay. It succeeds because the
  // request that timed out has used up the single delay.
  HttpRequest patient = impatient;
  patient.timeout_ms = 30000;
  HttpResponse after = client_.Send(patient);
  EXPECT_EQ(after.curl_code, CURLE_OK) << after.curl_error;
  EXPECT_EQ(after.body, "hello\n");
}

TEST_F(FaultsTest, DelayWithoutAPathHoldsBackEveryResponse) {
  DevServer& server = Start({"--delay", "60000"});
  // Two different paths time out, so a delay without a path is not tied to one of them.
  for (std::string_view path : {std::string_view("/hello.txt"), bundle}) {
    HttpRequest request;
    request.url = server.Url(path);
    request.timeout_ms = 300;
    EXPECT_EQ(client_.Send(request).curl_code, CURLE_OPERATION_TIMEDOUT) << path;
  }
}

// The header comes at once, the body byte by byte: a short timeout cuts it after a few bytes.
TEST_F(FaultsTest, TrickleSendsTheHeaderAndThenOneByteAtATime) {
  DevServer& server = Start({"--trickle", Rule("/hello.txt", "200,1")});
  HttpRequest impatient;
  impatient.url = server.Url("/hello.txt");
  // With 200 ms for each byte, the six bytes take far longer than this limit, while the header
  // arrives well within it.
  impatient.timeout_ms = 500;
  HttpResponse cut = client_.Send(impatient);
  EXPECT_EQ(cut.curl_code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(cut.status, 200);
  EXPECT_EQ(cut.Header("content-length"), "6");
  // How many bytes arrive depends on timing, so only their being a proper beginning of the file is
  // checked.
  EXPECT_LT(cut.body.size(), 6u);
  EXPECT_EQ(cut.body, std::string("hello\n").substr(0, cut.body.size()));
  EXPECT_EQ(client_.Get(server.Url("/hello.txt")).body, "hello\n") << "used up once";
}

TEST_F(FaultsTest, RangeFromServesAnotherPartThanAskedAndSaysSo) {
  DevServer& server = Start({"--range-from", Rule(bundle, "100,1")});
  HttpResponse whole = client_.Get(server.Url(bundle));
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, pattern_) << "a whole-file answer leaves the rule alone";

  HttpResponse wrong = client_.Get(server.Url(bundle), {"Range: bytes=5000-"});
  // The transfer itself succeeds: only Content-Range reveals that the part starts at 100 and not
  // at the 5000 asked for, so a client has to compare it.
  ASSERT_EQ(wrong.curl_code, CURLE_OK) << wrong.curl_error;
  EXPECT_EQ(wrong.status, 206);
  EXPECT_EQ(wrong.Header("content-range"), "bytes 100-" + std::to_string(pattern_.size() - 1) + "/" + std::to_string(pattern_.size()));
  EXPECT_EQ(wrong.body, pattern_.substr(100));

  HttpResponse right = client_.Get(server.Url(bundle), {"Range: bytes=5000-"});
  // The single use went to the wrong answer before, so the same request now gets the part it asked
  // for.
  EXPECT_EQ(right.body, pattern_.substr(5000));
}

}  // namespace
}  // namespace tilehaven::test
