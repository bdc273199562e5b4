// Staging directories and moving them into place.
#include "staged_directory.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tilehaven::pack {
namespace fs = std::filesystem;

namespace {

// Builds a folder under a hidden temporary name beside its target and swaps it in by rename. The
// constructor creates missing parents and the staging folder, the caller fills it, and Commit sets
// the modes, moves an existing target aside and renames the new one in. Until committed_ is set,
// the destructor removes the staging folder and the parents that were created for it.
constexpr fs::perms kFolderMode =
    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
constexpr fs::perms kFileMode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

fs::path MakeTemporaryDirectory(const fs::path& parent, const std::string& stem) {
  std::string pattern = (parent / ("." + stem + ".partial-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder in " + parent.string() + ": " + std::strerror(errno));
  }
  return pattern;
}

}  // namespace

std::vector<fs::path> CreateDirectories(const fs::path& path) {
  std::vector<fs::path> missing;
  for (fs::path at = path; !at.empty() && !fs::exists(at); at = at.parent_path()) {
    missing.push_back(at);
    // A root is its own parent, so the climb has to end here.
    if (at == at.parent_path()) break;
  }
  fs::create_directories(path);
  for (const fs::path& created : missing) fs::permissions(created, kFolderMode);
  return missing;
}

void MakeWorldReadable(const fs::path& path) {
  if (!fs::is_directory(path)) {
    fs::permissions(path, kFileMode);
    return;
  }
  fs::permissions(path, kFolderMode);
  for (const auto& entry : fs::recursive_directory_iterator(path)) {
    // Changing permissions follows a link, which could reach a file outside this tree.
    if (entry.is_symlink()) continue;
    fs::permissions(entry.path(), entry.is_directory() ? kFolderMode : kFileMode);
  }
}

void RemoveEmptyDirectories(const std::vector<fs::path>& directories) {
  for (const fs::path& directory : directories) {
    std::error_code ignored;
    if (fs::is_empty(directory, ignored)) fs::remove(directory, ignored);
  }
}

StagedDirectory::StagedDirectory(fs::path target) : target_(std::move(target)) {
  createdParents_ = CreateDirectories(target_.parent_path());
  try {
    staging_ = MakeTemporaryDirectory(target_.parent_path(), target_.filename().string());
  } catch (...) {
    // The destructor does not run when a constructor throws, so the new parents are taken away
    // here.
    RemoveEmptyDirectories(createdParents_);
    throw;
  }
}

StagedDirectory::~StagedDirectory() {
  if (committed_) return;
  std::error_code ignored;
  fs::remove_all(staging_, ignored);
  RemoveEmptyDirectories(createdParents_);
}

void StagedDirectory::Commit() {
  MakeWorldReadable(staging_);
  fs::path old;
  // Asking for the link's own status makes a dangling symlink count as an existing target.
  if (fs::exists(fs::symlink_status(target_))) {
    old = MakeTemporaryDirectory(target_.parent_path(), target_.filename().string() + ".old");
    // The old target becomes a child of the new folder, so one remove_all clears both.
    fs::rename(target_, old / "previous");
  }
  try {
    fs::rename(staging_, target_);
  } catch (...) {
    if (!old.empty()) fs::rename(old / "previous", target_);  // put the previous build back
    throw;
  }
  committed_ = true;
  if (!old.empty()) fs::remove_all(old);
}

}  // namespace tilehaven::pack
