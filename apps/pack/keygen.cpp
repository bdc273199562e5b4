// Writing a key pair: the private key is created with mode 0600, never replaced.
#include "keygen.h"

#include <system_error>

#include "pack_errors.h"
#include "platform/services/file_system.h"
#include "platform/util/signature.h"
#include "staged_directory.h"

namespace tilehaven::pack {
namespace fs = std::filesystem;

namespace {

void RefuseExisting(const fs::path& path) {
  std::error_code error;
  // symlink_status: a dangling link in the way counts as well.
  if (fs::exists(fs::symlink_status(path, error))) {
    throw InputError(path.string() + " already exists; keygen never replaces a key (move it away or choose another --out)");
  }
}

}  // namespace

KeygenSummary WriteKeyPair(const KeygenOptions& options) {
  KeygenSummary summary{options.out / kPrivateKeyFileName, options.out / kPublicKeyFileName, {}};
  RefuseExisting(summary.privateKeyFile);
  RefuseExisting(summary.publicKeyFile);

  SigningKey key = SigningKey::Generate();
  PublicKey publicKey = key.publicKey();
  summary.compactPublicKey = publicKey.compact();

  std::vector<fs::path> createdFolders = CreateDirectories(options.out);
  bool privateWritten = false;
  try {
    files::CreateNewFile(summary.privateKeyFile, key.pem(), fs::perms::owner_read | fs::perms::owner_write);
    privateWritten = true;
    files::CreateNewFile(summary.publicKeyFile, publicKey.pem(),
                         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  } catch (...) {
    // Only a key this run created is removed; O_EXCL made sure it was not someone else's.
    if (privateWritten) files::DeleteFileIfExists(summary.privateKeyFile);
    RemoveEmptyDirectories(createdFolders);
    throw;
  }
  return summary;
}

}  // namespace tilehaven::pack
