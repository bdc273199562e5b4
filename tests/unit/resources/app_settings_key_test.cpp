// ResourceSignature::ConfigureFromAppSettings: the key from app.json, and every bad setting refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process_reset.h"
#include "platform/util/signature.h"
#include "resources/ResourceSignature.h"

namespace OrvoABManager {
namespace {

class AppSettingsKeyTest : public testing::Test {
 protected:
  void SetUp() override { ResourceSignature::SetPublicKey(tilehaven::SigningKey::Generate().publicKey()); }
  void TearDown() override { tilehaven::ResetProcessState(); }
};

TEST_F(AppSettingsKeyTest, AKeyInTheSettingsIsSetAndSettingsWithoutOneLeaveNone) {
  std::string compact = tilehaven::SigningKey::Generate().publicKey().compact();
  ASSERT_TRUE(ResourceSignature::ConfigureFromAppSettings(R"({"app_version":"1.0","resource_public_key":")" + compact + "\"}"));
  ASSERT_TRUE(ResourceSignature::hasPublicKey());
  EXPECT_EQ(ResourceSignature::publicKey().compact(), compact);

  ASSERT_TRUE(ResourceSignature::ConfigureFromAppSettings(R"({"app_version":"1.0"})"));
  EXPECT_FALSE(ResourceSignature::hasPublicKey()) << "a key set earlier does not outlive settings without one";
}

// A bad setting fails, names the file and never leaves a key (old or new) in force.
TEST_F(AppSettingsKeyTest, BadSettingsFailAndLeaveNoKey) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {R"({"resource_public_key":"11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo"})", "app/app.json: resource_public_key: "},
      {R"({"resource_public_key":" 11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo="})", "app/app.json: resource_public_key: "},
      {R"({"resource_public_key":""})", "app/app.json: resource_public_key: "},
      {R"({"resource_public_key":42})", "app/app.json: resource_public_key must be a text, found 42"},
      {R"({"resource_public_key":null})", "app/app.json: resource_public_key must be a text, found null"},
      {R"({"resource_public_key": "11qY)", "app/app.json: line 1, column 30: syntax error while parsing value"},
      {R"(["resource_public_key"])", "app/app.json is not a JSON object"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.text);
    ResourceSignature::SetPublicKey(tilehaven::SigningKey::Generate().publicKey());
    tilehaven::Status status = ResourceSignature::ConfigureFromAppSettings(item.text, "app/app.json");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().rfind(item.expected, 0), 0u) << status.error();
    EXPECT_FALSE(ResourceSignature::hasPublicKey());
  }
}

}  // namespace
}  // namespace OrvoABManager
