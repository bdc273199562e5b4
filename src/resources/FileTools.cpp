// FileTools: directory copy, size and deletion.
#include "resources/FileTools.h"

#include <algorithm>
#include <filesystem>

#include "platform/services/console_log.h"

namespace OrvoABManager {
namespace fs = std::filesystem;

namespace {

// Relative paths of every directory and file below `root`, each list in byte order.
struct Tree {
  std::vector<fs::path> directories;
  std::vector<fs::path> files;
};

// The walk order of recursive_directory_iterator is unspecified, so both lists are sorted before
// they are returned; callers then see the same order on each run over the same tree.
Tree List(const fs::path& root) {
  Tree tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    // Works on the path text alone, without touching the disk: with root "a/b", the entry
    // "a/b/c/d.txt" becomes "c/d.txt".
    fs::path relative = entry.path().lexically_relative(root);
    if (entry.is_directory()) {
      tree.directories.push_back(relative);
    } else {
      tree.files.push_back(relative);
    }
  }
  auto byText = [](const fs::path& a, const fs::path& b) { return a.generic_string() < b.generic_string(); };
  std::sort(tree.directories.begin(), tree.directories.end(), byText);
  std::sort(tree.files.begin(), tree.files.end(), byText);
  return tree;
}

}  // namespace

std::string FileTools::Extension(const std::string& fileName) {
  std::size_t dot = fileName.rfind('.');
  // "x.tar.gz" gives ".gz", "name." gives "", and ".cfg" gives ".cfg", where std::filesystem's own
  // extension() would give "".
  if (dot == std::string::npos || dot + 1 == fileName.size()) return "";
  return fileName.substr(dot);
}

bool FileTools::CopyDirectory(const std::string& source, const std::string& destination, const CopyProgress& progress,
                              const std::vector<std::string>& excludedExtensions) {
  fs::create_directories(destination);
  if (!fs::is_directory(source)) {
    tilehaven::ConsoleLog::Error(" 复制失败 ! 源目录" + source + "不存在! ");
    return false;
  }
  // Destinations are the relative path joined to the destination root: replacing the source
  // text inside each path would also rewrite a later component that happens to contain it.
  Tree tree = List(source);
  // Made up front because copy_file does not create missing parent folders; this also carries over
  // empty directories.
  for (const fs::path& directory : tree.directories) fs::create_directories(fs::path(destination) / directory);
  const std::size_t count = tree.files.size();
  for (std::size_t i = 0; i < count; ++i) {
    const fs::path& relative = tree.files[i];
    std::string fileName = relative.filename().string();
    std::string extension = Extension(fileName);
    // The match is exact and case-sensitive: ".txt" does not exclude "A.TXT", and an empty entry
    // excludes files without an extension.
    auto excluded = std::find(excludedExtensions.begin(), excludedExtensions.end(), extension);
    if (excluded != excludedExtensions.end()) {
      tilehaven::ConsoleLog::Log("跳过文件:" + (fs::path(source) / relative).generic_string() + " 后缀:" + extension +
                                 " 过滤后缀:" + *excluded);
      continue;
    }
    // Reported before the copy, so with four files the value 1.0 arrives while the fourth is still
    // to be written, and it is not reported at all when that file is excluded.
    if (progress) progress(fileName, static_cast<float>(i + 1) / static_cast<float>(count));
    fs::copy_file(fs::path(source) / relative, fs::path(destination) / relative, fs::copy_options::overwrite_existing);
  }
  return true;
}

std::int64_t FileTools::GetDirectorySize(const std::string& directory) {
  if (!fs::is_directory(directory)) return 0;
  std::int64_t total = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
    if (entry.is_regular_file()) total += static_cast<std::int64_t>(entry.file_size());
  }
  return total;
}

void FileTools::DeleteDirectory(const std::string& directory) {
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // existing and is removed.
  if (!fs::exists(fs::symlink_status(directory))) return;
  fs::remove_all(directory);
}

}  // namespace OrvoABManager
