// Unpack, verify and move into place a project archive.
#include "resources/archive_install.h"

#include <filesystem>
#include <system_error>

#include "platform/services/file_system.h"
#include "platform/util/composite_format.h"
#include "platform/zip/zip_error.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/ResourceSignature.h"
#include "resources/ZipTools.h"
#include "resources/name_checks.h"
#include "resources/records/ProjectBuildInfo.h"

namespace OrvoABManager {

namespace fs = std::filesystem;
using tilehaven::Format;
using tilehaven::Status;

namespace {

// Removes the staging folder when the installation ends, however it ends.
class StagingFolder {
 public:
  explicit StagingFolder(std::string path) : path_(std::move(path)) { Remove(); }
  ~StagingFolder() { Remove(); }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  void Remove() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string path_;
};

Status Unpack(const std::string& archivePath, const StagingFolder& staging) {
  try {
    if (!ZipTools::UnZipFile(archivePath, staging.path())) return Status::Failure("the archive is missing");
  } catch (const std::exception& error) {
    return Status::Failure(error.what());
  }
  return Status::Ok();
}

bool HasFile(const std::string& path) {
  std::error_code status;
  return fs::is_regular_file(path, status);
}

// A signed build reads nothing of the description before its signature in the archive verified it.
Status VerifySignature(const std::string& projectName, const std::string& descriptionBytes, const StagingFolder& staging,
                       const std::string& archiveUrl) {
  std::string descriptionName = Format("project_build_info.json in {0}", archiveUrl);
  std::string signaturePath = staging.File(ResourceSignature::description_signature);
  if (!HasFile(signaturePath)) {
    return Status::Failure(
        Format("project {0}: the archive {1} holds no project_build_info.json.sig; this build accepts only "
               "signed project descriptions",
               projectName, archiveUrl));
  }
  tilehaven::Result<std::string> signature = tilehaven::ReadFileBytes(signaturePath);
  if (!signature) return Status::Failure(signature.error());
  Status verified = ResourceSignature::VerifyDescription(descriptionBytes, signature.value(), descriptionName);
  if (!verified) return Status::Failure(Format("project {0}: the archive's description is refused: {1}", projectName, verified.error()));
  return Status::Ok();
}

tilehaven::Result<ProjectBuildInfo> ReadDescription(const std::string& projectName, const StagingFolder& staging,
                                                    const std::string& expectedVersion, const std::string& archiveUrl) {
  using Failure = tilehaven::Result<ProjectBuildInfo>;
  std::string path = staging.File(OrvoABConst::project_build_info);
  if (!HasFile(path)) return Failure::Failure("the archive holds no project_build_info.json");
  tilehaven::Result<std::string> bytes = tilehaven::ReadFileBytes(path);
  if (!bytes) return Failure::Failure(bytes.error());
  if (ResourceSignature::IsEnforced()) {
    Status signature = VerifySignature(projectName, bytes.value(), staging, archiveUrl);
    if (!signature) return Failure::Failure(signature.error());
  }
  tilehaven::Result<ProjectBuildInfo> description = ProjectBuildInfo::FromJson(bytes.value(), path);
  if (!description) return description;
  if (description.value().version != expectedVersion) {
    return Failure::Failure(
        Format("the archive's description is of version \"{0}\", not \"{1}\"", description.value().version, expectedVersion));
  }
  if (auto unsafe = FirstUnusableBundleName(projectName, description.value().bundleInfos)) {
    return Failure::Failure(UnsafeNameError("the archive's project_build_info.json", *unsafe));
  }
  return description;
}

Status Verify(const ProjectBuildInfo& description, const StagingFolder& staging) {
  for (const BundleInfo& bundle : description.bundleInfos) {
    if (bundle.bundleName == OrvoABConst::project_build_info) continue;  // it cannot list its own digest
    std::string path = staging.File(bundle.bundleName);
    std::error_code status;
    if (!fs::is_regular_file(path, status)) return Status::Failure(Format("the archive lacks {0}", bundle.bundleName));
    std::string digest;
    try {
      digest = OrvoABTools::md5file(path);
    } catch (const std::exception& error) {
      return Status::Failure(error.what());
    }
    if (digest != bundle.md5) {
      return Status::Failure(
          Format("{0} in the archive has the MD5 {1}, but the description lists {2}", bundle.bundleName, digest, bundle.md5));
    }
  }
  return Status::Ok();
}

Status MoveIntoPlace(const std::string& projectName, const ProjectBuildInfo& description, const StagingFolder& staging) {
  auto move = [&](const std::string& name) -> Status {
    std::error_code failure;
    fs::rename(staging.File(name), OrvoABTools::LocalResPath(projectName, name), failure);
    if (failure) return Status::Failure(Format("cannot move {0} into place: {1}", name, failure.message()));
    return Status::Ok();
  };
  // The description first, as a bundle update does: an interrupted move then leaves the new
  // description with some of its files, which the next check compares and completes. Its
  // signature goes just before it.
  if (HasFile(staging.File(ResourceSignature::description_signature))) {
    if (Status moved = move(ResourceSignature::description_signature); !moved) return moved;
  } else {
    tilehaven::files::DeleteFileIfExists(OrvoABTools::LocalResPath(projectName, ResourceSignature::description_signature));
  }
  if (Status moved = move(OrvoABConst::project_build_info); !moved) return moved;
  for (const BundleInfo& bundle : description.bundleInfos) {
    if (bundle.bundleName == OrvoABConst::project_build_info) continue;
    if (Status moved = move(bundle.bundleName); !moved) return moved;
  }
  return Status::Ok();
}

}  // namespace

std::string ArchiveStagingPath(const std::string& projectName) { return OrvoABTools::LocalResPath(projectName, ".unpacking"); }

Status InstallProjectArchive(const std::string& projectName, const std::string& archivePath, const std::string& expectedVersion,
                             const std::string& archiveUrl) {
  StagingFolder staging(ArchiveStagingPath(projectName));
  if (Status unpacked = Unpack(archivePath, staging); !unpacked) return unpacked;
  tilehaven::Result<ProjectBuildInfo> description = ReadDescription(projectName, staging, expectedVersion, archiveUrl);
  if (!description) return Status::Failure(description.error());
  if (Status verified = Verify(description.value(), staging); !verified) return verified;
  return MoveIntoPlace(projectName, description.value(), staging);
}

}  // namespace OrvoABManager
