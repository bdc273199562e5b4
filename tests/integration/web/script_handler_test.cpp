// The scriptable download handler: call order, chunk sizes, headers seen from inside, progress.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/web/download_handler_script.h"
#include "support/dev_server.h"
#include "web_fixture.h"

namespace tilehaven::test {
namespace {

// Writes down every call it receives.
class RecordingHandler : public DownloadHandlerScript {
 public:
  using DownloadHandlerScript::DownloadHandlerScript;
  std::vector<std::string> calls;
  std::vector<std::size_t> chunks;
  std::string body;
  // Stays empty until the length arrives, which keeps a callback that never came apart from a
  // header with an empty value.
  std::optional<std::string> lengthHeaderSeen;
  std::uint64_t announced = 0;

 protected:
  void ReceiveContentLength(std::uint64_t contentLength) override {
    calls.push_back("length");
    announced = contentLength;
    // Read inside the callback on purpose: a lookup after the request has finished would not show
    // that the headers were already there at this point.
    lengthHeaderSeen = request()->GetResponseHeader("Content-Length");
  }
  bool ReceiveData(const std::uint8_t* data, std::size_t dataLength) override {
    // Joins a run of data calls into one entry, so the expected list does not depend on how many
    // chunks a source delivers. Data arriving after completion would still add a new entry and
    // fail the order check.
    if (calls.empty() || calls.back() != "data") calls.push_back("data");
    chunks.push_back(dataLength);
    body.append(reinterpret_cast<const char*>(data), dataLength);
    return true;
  }
  void CompleteContent() override { calls.push_back("complete"); }
  // A finished download would otherwise report 1, so 0.25 can be told apart as the handler's own
  // value. It appears once a length other than zero has been announced.
  float GetProgress() const override { return announced == 0 ? 0.0f : 0.25f; }
};

// Runs the same tests against a dev server and against plain local files, so both sources must
// call the handler in the same way. The parameter picks the source in SetUp.
class ScriptHandlerTest : public WebTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    if (GetParam() == "devserver") server_.emplace(root());
  }
  // An empty server_ means the local source. The path must begin with a slash, as it is appended
  // directly to the address or the root folder.
  std::string Url(const std::string& path) const { return server_ ? server_->Url(path) : (root().string() + path); }
  std::optional<DevServer> server_;
};

TEST_P(ScriptHandlerTest, ChunksOfAtMostOneBufferInOrderBetweenLengthAndCompletion) {
  auto handler = std::make_shared<RecordingHandler>();
  auto request = WebRequest::Create(Url("/data/pattern.bin"));
  request->SetDownloadHandler(handler);
  request->Send();
  ASSERT_TRUE(Finish(request));
  ASSERT_EQ(request->error(), "");
  EXPECT_EQ(handler->calls, (std::vector<std::string>{"length", "data", "complete"}));
  EXPECT_EQ(handler->announced, kPatternSize);
  // The left side is an optional, so a header that was not readable compares unequal and fails
  // here too.
  EXPECT_EQ(handler->lengthHeaderSeen, std::to_string(kPatternSize)) << "headers are readable when the length comes";
  EXPECT_EQ(handler->body, pattern);
  for (std::size_t chunk : handler->chunks) {
    EXPECT_GT(chunk, 0u);
    EXPECT_LE(chunk, DownloadHandlerScript::kDefaultReceiveBufferSize);
  }
  EXPECT_TRUE(handler->isDone());
}

TEST_P(ScriptHandlerTest, FramesWithoutWaitingStillGetChunksOfAtMostOneBuffer) {
  auto handler = std::make_shared<RecordingHandler>(64 * 1024);
  auto request = WebRequest::Create(Url("/data/pattern.bin"));
  request->SetDownloadHandler(handler);
  request->Send();
  // Runs frames directly instead of using Finish, so polling is not paced by waits for data. Many
  // frames may pass with nothing to read, hence the very high limit.
  ASSERT_TRUE(engine->RunUntil([&] { return request->isDone(); }, 10'000'000));
  EXPECT_EQ(handler->body, pattern);
  // Chunks of at most 65536 bytes need at least this many calls. The division rounds down, so a
  // shorter last chunk cannot break the bound: 200000 bytes would give 3 here and take at least 4
  // chunks.
  EXPECT_GE(handler->chunks.size(), kPatternSize / (64 * 1024));
  for (std::size_t chunk : handler->chunks) EXPECT_LE(chunk, 64u * 1024);
}

TEST_P(ScriptHandlerTest, TheHandlersProgressIsTheRequests) {
  auto handler = std::make_shared<RecordingHandler>();
  auto request = WebRequest::Create(Url("/hello.txt"));
  request->SetDownloadHandler(handler);
  EXPECT_FLOAT_EQ(request->downloadProgress(), 0.0f);
  request->Send();
  ASSERT_TRUE(Finish(request));
  EXPECT_FLOAT_EQ(request->downloadProgress(), 0.25f) << "a scriptable handler reports its own progress";
}

// The parameter doubles as the test name suffix, so a new value must be made of characters
// GoogleTest accepts in names.
INSTANTIATE_TEST_SUITE_P(Sources, ScriptHandlerTest, ::testing::Values("devserver", "local"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace tilehaven::test
