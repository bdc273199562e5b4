// OrvoABTools: paths, platform name, digests and the version file.
#include "resources/OrvoABTools.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/services/app_paths.h"
#include "platform/services/file_system.h"
#include "platform/util/composite_format.h"
#include "platform/util/md5.h"
#include "platform/util/path_safety.h"
#include "resources/AssetBundleManager.h"
#include "resources/CoroutineStarter.h"
#include "resources/ObjectKind.h"
#include "resources/OrvoABConst.h"
#include "resources/requests/FileMD5Request.h"

namespace OrvoABManager {
namespace {

// Roots are joined with "/" as text; a trailing "/" on a configured root must not double up.
std::string RootText(const std::filesystem::path& root) {
  // Every trailing slash goes but the last character is kept, so "/data//" becomes "/data" while a
  // root of "/" stays as it is and an empty path stays empty.
  std::string text = root.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// This leaves only by throwing, so a caller must release what it holds first, as md5file() does
// with its descriptor.
[[noreturn]] void Md5FileFailed(const std::string& reason) { throw std::runtime_error("md5file() fail, error:" + reason); }

}  // namespace

std::string OrvoABTools::DataPath(const std::string& projectName) {
  // With the data root "/data/", project "Demo" and Android this gives "/data/Demo/Android";
  // callers add their own "/" before a file name.
  return RootText(tilehaven::AppPaths::PersistentData()) + "/" + projectName + "/" + GetCurrentPlatformName();
}

std::string OrvoABTools::BuildInDataPath(const std::string& projectName) {
  return RootText(tilehaven::AppPaths::BuiltInData()) + "/" + projectName + "/" + GetCurrentPlatformName() + "/";
}

std::string OrvoABTools::BuildInDataPath(const std::string& projectName, const std::string& fileName) {
  // The one-argument form already ends in "/", so none is added here, unlike in LocalResPath.
  return BuildInDataPath(projectName) + fileName;
}

std::string OrvoABTools::LocalResPath(const std::string& projectName, const std::string& fileName) {
  return DataPath(projectName) + "/" + fileName;
}

std::string OrvoABTools::ServerPath(const IServerFilePath& strategy, const std::string& url, const std::string& projectName,
                                    const std::string& version, const std::string& fileName) {
  return strategy.ServerPath(url, projectName, version, fileName);
}

std::string OrvoABTools::ServerPath(const std::string& url, const std::string& projectName, const std::string& version,
                                    const std::string& fileName) {
  const std::shared_ptr<IServerFilePath>& strategy = AssetBundleManager::ServerFilePath();
  // The pointer is dereferenced below, so a null one has to stop here. The overload that takes a
  // strategy does not depend on an installed one.
  if (strategy == nullptr) {
    throw std::logic_error("no server path strategy is installed: initialise the resource manager (InitializeAsync) first");
  }
  return ServerPath(*strategy, url, projectName, version, fileName);
}

std::string OrvoABTools::GetCurrentPlatformName() { return PlatformDirectoryName(tilehaven::Application::platform()); }

std::string OrvoABTools::PlatformDirectoryName(tilehaven::RuntimePlatform platform) {
  using tilehaven::RuntimePlatform;
  // Player and editor of one desktop system share a directory. The names returned here are part of
  // local paths and of server URLs, so changing one makes files stored under the old name
  // unreachable.
  switch (platform) {
    case RuntimePlatform::LinuxPlayer:
    case RuntimePlatform::LinuxEditor: return "StandaloneLinux64";
    case RuntimePlatform::WindowsPlayer:
    case RuntimePlatform::WindowsEditor: return "StandaloneWindows";
    case RuntimePlatform::OSXPlayer:
    case RuntimePlatform::OSXEditor: return "StandaloneOSX";
    case RuntimePlatform::IPhonePlayer: return "iOS";
    case RuntimePlatform::Android: return "Android";
  }
  // A platform without a case above uses its runtime name as the directory name instead of
  // failing.
  return tilehaven::RuntimePlatformName(platform);
}

std::string OrvoABTools::md5(std::string_view source) { return tilehaven::Md5::Of(source); }

std::string OrvoABTools::md5file(const std::string& file) {
  // Read-only: built-in copies are not writable, and nothing here writes.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Md5FileFailed("cannot open " + file + ": " + std::strerror(errno));
  // The file passes through one 64 KiB buffer, so the buffer does not grow with the file.
  tilehaven::Md5 digest;
  char buffer[64 * 1024];
  while (true) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A signal interrupted the call before it read anything; the same read is simply tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // The text is copied before close(), which may overwrite errno, and the descriptor is closed
      // before the throw so that it does not leak.
      std::string reason = std::strerror(errno);
      ::close(fd);
      Md5FileFailed("cannot read " + file + ": " + reason);
    }
    if (got == 0) break;
    // Only the bytes just read count, since a read may fill part of the buffer: a file of 100,000
    // bytes can arrive as 65,536 and then 34,464.
    digest.Update(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
  ::close(fd);
  return digest.Finish();
}

std::string OrvoABTools::md5file(std::ifstream& stream) {
  if (!stream.is_open()) Md5FileFailed("the stream is not open");
  tilehaven::Md5 digest;
  char buffer[64 * 1024];
  // The last partial read sets the stream's fail state although it delivered bytes, so gcount()
  // keeps the loop going. For 100,000 bytes the second read fails with 34,464 bytes to digest, and
  // the third delivers none and ends the loop.
  while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
    digest.Update(std::string_view(buffer, static_cast<std::size_t>(stream.gcount())));
  }
  // Reaching the end sets failbit as well, so fail() would report every complete read as an error;
  // bad() reports only a real read error.
  bool failed = stream.bad();
  stream.close();
  if (failed) Md5FileFailed("cannot read the stream");
  return digest.Finish();
}

std::shared_ptr<FileMD5Request> OrvoABTools::CaculateFileMD5(const std::string& path) {
  // The path is part of the key, so different files get different keys. The lambda captures `path`
  // by reference and must therefore run before this function returns; it starts the request's
  // coroutine before handing the request back.
  return AssetBundleManager::ExecuteOnlyOnceAtATime<FileMD5Request>(tilehaven::Format("CaculateFileMD5:{0}", path),
                                                                    [&]() -> std::shared_ptr<tilehaven::WaitObject> {
                                                                      auto request = std::make_shared<FileMD5Request>();
                                                                      CoroutineStarter::StartRequest(request, request->CaculateMD5(path));
                                                                      return request;
                                                                    });
}

std::string OrvoABTools::LocalResVersion(const std::string& projectName) {
  std::filesystem::path path = LocalResPath(projectName, OrvoABConst::project_version);
  std::error_code status;
  // With an error code passed in, a failed status query also returns false, so it counts as a
  // missing file and gives "" instead of throwing.
  if (!std::filesystem::exists(path, status)) return "";
  tilehaven::Result<std::string> text = tilehaven::ReadFileBytes(path);
  if (!text) throw std::runtime_error(text.error());
  return std::move(text).value();
}

void OrvoABTools::SaveVersion(const std::string& projectName, const std::string& version) {
  std::filesystem::path path = LocalResPath(projectName, OrvoABConst::project_version);
  // The parent is the platform directory inside the project's folder. It must exist before the
  // write, and directories that are already there are no error.
  std::filesystem::create_directories(path.parent_path());
  tilehaven::files::WriteAtomically(path, version);
}

bool OrvoABTools::IsBaseByClass(const ObjectKind& source, const ObjectKind& target) { return source.IsOrDerivesFrom(target); }

bool OrvoABTools::IsImpInterface(const ObjectKind& source, const ObjectKind& target) {
  return target.isInterface() && source.Implements(target.fullName());
}

bool OrvoABTools::IsSafePathComponent(std::string_view name) { return tilehaven::IsSafePathComponent(name); }

}  // namespace OrvoABManager
