// The process-wide resource signing key and the description check.
#include "resources/ResourceSignature.h"

#include <stdexcept>
#include <utility>

#include "platform/process_reset.h"
#include "platform/services/console_log.h"

namespace OrvoABManager {
namespace {

using tilehaven::PublicKey;
using tilehaven::Status;

// A function-local static is created on first use, so the key is ready even when static
// initialisation in another file asks for it.
std::optional<PublicKey>& ConfiguredKey() {
  static std::optional<PublicKey> key;
  return key;
}

// Set once the warning of IsEnforced() is logged; the process reset clears it, so the next run
// warns again.
bool& WarnedUnchecked() {
  static bool warned = false;
  return warned;
}

// The comma expression registers the reset during static initialisation and yields true, which
// merely gives the call a variable to initialise.
const bool registered = (tilehaven::RegisterProcessReset([] {
                           ConfiguredKey().reset();
                           WarnedUnchecked() = false;
                         }),
                         true);

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

Status ResourceSignature::VerifyDescription(const PublicKey& publicKey, std::string_view descriptionBytes,
                                            std::string_view signatureFileText, std::string_view descriptionName) {
  // Parsing comes first, so an unusable signature file is reported differently from a well-formed
  // signature that does not match.
  tilehaven::Result<std::string> signature = tilehaven::ParseSignatureFileText(signatureFileText);
  if (!signature) {
    return Status::Failure("signature file of " + Quoted(descriptionName) + " is unusable: " + signature.error());
  }
  // The check covers the raw bytes, so even a changed space or line break in the description makes
  // it fail.
  if (!publicKey.Verify(descriptionBytes, signature.value())) {
    return Status::Failure(Quoted(descriptionName) + " does not match its signature: it was changed after signing or " +
                           "not signed with the resource signing key " + publicKey.compact());
  }
  return Status::Ok();
}

Status ResourceSignature::VerifyDescription(std::string_view descriptionBytes, std::string_view signatureFileText,
                                            std::string_view descriptionName) {
  // publicKey() throws when no key is set, so callers ask IsEnforced() first, as ReadDescription
  // does.
  return VerifyDescription(publicKey(), descriptionBytes, signatureFileText, descriptionName);
}

void ResourceSignature::SetPublicKey(PublicKey publicKey) {
  (void)registered;
  ConfiguredKey() = std::move(publicKey);
}

Status ResourceSignature::SetPublicKey(std::string_view compactText) {
  tilehaven::Result<PublicKey> key = PublicKey::FromCompact(compactText);
  // Returning here leaves a key set earlier in force; ConfigureFromAppSettings clears it
  // beforehand for that reason.
  if (!key) return Status::Failure("resource_public_key: " + key.error());
  SetPublicKey(std::move(key).value());
  return Status::Ok();
}

// The warning flag stays as it is, so clearing the key does not cause a second warning in the same
// run.
void ResourceSignature::ClearPublicKey() { ConfiguredKey().reset(); }

bool ResourceSignature::hasPublicKey() { return ConfiguredKey().has_value(); }

bool ResourceSignature::IsEnforced() {
  (void)registered;
  if (hasPublicKey()) return true;
  if (!WarnedUnchecked()) {
    WarnedUnchecked() = true;
    tilehaven::ConsoleLog::Warning(
        "resource signatures are not checked: this build has no resource_public_key, so project descriptions and "
        "bundles from the download server are accepted unsigned");
  }
  return false;
}

const PublicKey& ResourceSignature::publicKey() {
  if (!ConfiguredKey()) throw std::logic_error("ResourceSignature: no resource signing key is set");
  // The reference points into the shared optional, so it must not be kept across a call that sets
  // or clears the key.
  return *ConfiguredKey();
}

}  // namespace OrvoABManager
