// "tilehaven-pack keygen": a new Ed25519 key pair for signing resource projects.
#pragma once

#include <filesystem>
#include <string>

#include "pack_options.h"

namespace tilehaven::pack {

inline constexpr const char* kPrivateKeyFileName = "resource_signing_key.pem";
inline constexpr const char* kPublicKeyFileName = "resource_signing_key.pub";

struct KeygenSummary {
  std::filesystem::path privateKeyFile;
  std::filesystem::path publicKeyFile;
  std::string compactPublicKey;  // the value of app.json's "resource_public_key"
};

// Throws InputError when either key file exists already (nothing is written then), FileError when
// writing fails (nothing is left behind then: no key file, no folder it created).
KeygenSummary WriteKeyPair(const KeygenOptions& options);

}  // namespace tilehaven::pack
