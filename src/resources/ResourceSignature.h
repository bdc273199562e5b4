// ResourceSignature: the app's resource signing key and the check of a signed project description.
//
// A project built with `tilehaven-pack build --sign` carries "project_build_info.json.sig" beside
// each "project_build_info.json": an Ed25519 signature over the description's exact bytes. An app
// whose app.json names a "resource_public_key" sets it here at start; from then on the update
// pipeline accepts a description only when VerifyDescription says so, and a bundle only when its
// MD5 is the one the signed description lists. Without a key nothing is checked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/util/result.h"
#include "platform/util/signature.h"

namespace OrvoABManager {

class ResourceSignature {
 public:
  // The signature file beside each description: its file name followed by ".sig".
  static constexpr const char* description_signature = "project_build_info.json.sig";

  // Ok when `signatureFileText` (the content of the .sig file) is `publicKey`'s signature of
  // exactly `descriptionBytes`. `descriptionName` (a URL or path) names the description in the
  // error, which says what failed: an empty, malformed or non-matching signature.
  static tilehaven::Status VerifyDescription(const tilehaven::PublicKey& publicKey, std::string_view descriptionBytes,
                                             std::string_view signatureFileText, std::string_view descriptionName);
  // The same with the process-wide key; calling it without one is misuse (std::logic_error).
  static tilehaven::Status VerifyDescription(std::string_view descriptionBytes, std::string_view signatureFileText,
                                             std::string_view descriptionName);

  // The process-wide key. ResetProcessState() clears it.
  static void SetPublicKey(tilehaven::PublicKey publicKey);
  // From the compact form of app.json's "resource_public_key"; a malformed text sets nothing.
  static tilehaven::Status SetPublicKey(std::string_view compactText);
  static void ClearPublicKey();
  static bool hasPublicKey();
  // Whether the update pipeline checks signatures: hasPublicKey(). Without a key the first call of
  // a run logs the warning that resource signatures are not checked.
  static bool IsEnforced();
  // Takes the key from the text of an app's app.json: its "resource_public_key" sets the key,
  // without one no key is set (a key set earlier is cleared). A text that is not a JSON object, a
  // key that is not a string or not a well-formed compact key fails, naming `origin`, and leaves
  // no key set, so that a bad setting never turns into an unsigned run by accident.
  static tilehaven::Status ConfigureFromAppSettings(std::string_view appJsonText, std::string_view origin = "app.json");
  // Misuse (std::logic_error) without a key.
  static const tilehaven::PublicKey& publicKey();
};

}  // namespace OrvoABManager
