// The sidecar that says what a temporary download file belongs to.
#include "resources/temporary_file_claim.h"

#include <filesystem>
#include <system_error>

#include "platform/services/file_system.h"

namespace OrvoABManager {

namespace fs = std::filesystem;

namespace {

// Three lines: length, MD5 (possibly empty), URL.
std::string Describe(const TemporaryFileOwner& owner) { return std::to_string(owner.length) + "\n" + owner.md5 + "\n" + owner.url + "\n"; }

}  // namespace

std::string SidecarPath(const std::string& tempfile) { return tempfile + temporary_file_sidecar_suffix; }

void ClaimTemporaryFile(const std::string& tempfile, const TemporaryFileOwner& owner) {
  const std::string sidecar = SidecarPath(tempfile);
  const std::string described = Describe(owner);
  std::error_code status;
  if (fs::exists(sidecar, status)) {
    tilehaven::Result<std::string> recorded = tilehaven::ReadFileBytes(sidecar);
    if (recorded && recorded.value() == described) return;
    // Another description's bytes (or a sidecar cut short by a crash): start the file over.
    fs::remove(tempfile, status);
  }
  fs::path file(tempfile);
  if (file.has_parent_path()) tilehaven::files::EnsureDirectory(file.parent_path());
  tilehaven::files::WriteText(sidecar, described);
}

void ForgetTemporaryFile(const std::string& tempfile) {
  std::error_code ignored;
  fs::remove(SidecarPath(tempfile), ignored);
}

}  // namespace OrvoABManager
