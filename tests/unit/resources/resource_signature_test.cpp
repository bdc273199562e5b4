// ResourceSignature: the description check and its messages, and the process-wide key.
#include "resources/ResourceSignature.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/process_reset.h"
#include "resources/OrvoABConst.h"

namespace OrvoABManager {
namespace {

using tilehaven::PublicKey;
using tilehaven::SigningKey;

// Checks that a project description is accepted only with a signature made over exactly its bytes
// by the expected key, and that each refusal carries a precise message. VerifyDescription() is
// used in two forms: one is handed the key, the other takes the key held for the whole process,
// which must be set beforehand. The name given here serves only to label messages; nothing is
// fetched from it.
constexpr const char* kName = "http://127.0.0.1:8000/res/Hall/1.0.2/Android/project_build_info.json";

class ResourceSignatureTest : public testing::Test {
 protected:
  // The public key outlives a test, so without this reset one test's key would still be set in the
  // next.
  void TearDown() override { tilehaven::ResetProcessState(); }

  // The framework builds a new fixture object for each test, so each one signs with its own fresh
  // key.
  SigningKey key_ = SigningKey::Generate();
  std::string description_ = "{\n  \"projectName\": \"Hall\",\n  \"version\": \"1.0.2\"\n}\n";
};

TEST(ResourceSignatureNames, SignatureFileIsTheDescriptionNameWithSig) {
  // Wrapping both sides in std::string compares the characters and not pointers.
  EXPECT_EQ(std::string(ResourceSignature::description_signature), std::string(OrvoABConst::project_build_info) + ".sig");
}

TEST_F(ResourceSignatureTest, AcceptsTheSignedBytesAndNamesWhatFailedOtherwise) {
  std::string signatureFile = tilehaven::SignatureFileText(key_.Sign(description_));
  EXPECT_TRUE(ResourceSignature::VerifyDescription(key_.publicKey(), description_, signatureFile, kName).ok());

  std::string changed = description_;
  // The replacement has the same length and leaves valid JSON, so only the signature can reveal
  // the change.
  changed.replace(changed.find("1.0.2"), 5, "1.0.3");
  // Changed bytes and a foreign key share one message, because a failed verification cannot tell
  // which of the two happened.
  const std::string mismatch = std::string("\"") + kName + "\" does not match its signature: it was changed after signing or " +
                               "not signed with the resource signing key " + key_.publicKey().compact();
  const std::string unusable = std::string("signature file of \"") + kName + "\" is unusable: ";
  struct Case {
    const char* label;
    std::string description;
    std::string signatureFile;
    std::string error;
  };
  // 64 signature bytes take 88 base64 characters: 22 groups of four, the last one padded. The
  // 60-character row fails on length, while the row of 88 "#" characters has the right length and
  // fails on its content.
  const Case table[] = {
      {"changed description", changed, signatureFile, mismatch},
      {"another key", description_, tilehaven::SignatureFileText(SigningKey::Generate().Sign(description_)), mismatch},
      {"empty signature file", description_, "", unusable + "the signature is empty"},
      {"truncated signature file", description_, signatureFile.substr(0, 60),
       unusable + "the signature should be 88 base64 characters (64 bytes), found 60 characters"},
      {"garbled signature file", description_, std::string(88, '#'), unusable + "the signature is not canonical base64 text"},
  };
  for (const Case& row : table) {
    tilehaven::Status status = ResourceSignature::VerifyDescription(key_.publicKey(), row.description, row.signatureFile, kName);
    EXPECT_FALSE(status.ok()) << row.label;
    EXPECT_EQ(status.error(), row.error) << row.label;
  }
}

TEST_F(ResourceSignatureTest, ProcessWideKeyIsSetFromTheCompactFormAndReset) {
  EXPECT_FALSE(ResourceSignature::hasPublicKey());
  // Using the process-wide form before a key is set throws, while a bad signature returns a failed
  // Status: the first is a mistake in the calling program, the second a matter of the data.
  EXPECT_THROW((void)ResourceSignature::publicKey(), std::logic_error);
  EXPECT_THROW((void)ResourceSignature::VerifyDescription(description_, "", kName), std::logic_error);

  // The string_view selects the overload that parses text and can fail; the one taking a PublicKey
  // is used further down. A refused text leaves no key set.
  tilehaven::Status bad = ResourceSignature::SetPublicKey(std::string_view("not a key"));
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().rfind("resource_public_key: public key \"not a key\" is not in the compact form", 0), 0u) << bad.error();
  EXPECT_FALSE(ResourceSignature::hasPublicKey());

  ASSERT_TRUE(ResourceSignature::SetPublicKey(std::string_view(key_.publicKey().compact())).ok());
  ASSERT_TRUE(ResourceSignature::hasPublicKey());
  EXPECT_EQ(ResourceSignature::publicKey(), key_.publicKey());
  std::string signatureFile = tilehaven::SignatureFileText(key_.Sign(description_));
  EXPECT_TRUE(ResourceSignature::VerifyDescription(description_, signatureFile, kName).ok());
  // One added space is enough to fail, since the raw bytes are verified and not the parsed JSON.
  EXPECT_FALSE(ResourceSignature::VerifyDescription(description_ + " ", signatureFile, kName).ok());

  tilehaven::ResetProcessState();
  EXPECT_FALSE(ResourceSignature::hasPublicKey());
  ResourceSignature::SetPublicKey(key_.publicKey());
  EXPECT_TRUE(ResourceSignature::hasPublicKey());
  ResourceSignature::ClearPublicKey();
  EXPECT_FALSE(ResourceSignature::hasPublicKey());
}

}  // namespace
}  // namespace OrvoABManager
