// OrvoABTools: project paths on the device and the server, the platform directory name,
// MD5 digests and the local version file.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/services/application.h"
#include "resources/ServerFilePath.h"

namespace OrvoABManager {

class FileMD5Request;
class ObjectKind;

class OrvoABTools {
 public:
  // "{data root}/{project}/{platform}", no trailing "/".
  static std::string DataPath(const std::string& projectName);
  // "{built-in root}/{project}/{platform}/", with the trailing "/".
  static std::string BuildInDataPath(const std::string& projectName);
  // "{built-in root}/{project}/{platform}/{fileName}".
  static std::string BuildInDataPath(const std::string& projectName, const std::string& fileName);
  // "{DataPath(project)}/{fileName}".
  static std::string LocalResPath(const std::string& projectName, const std::string& fileName);
  // The URL of a project file as `strategy` builds it.
  static std::string ServerPath(const IServerFilePath& strategy, const std::string& url, const std::string& projectName,
                                const std::string& version, const std::string& fileName);
  // (internal) The URL of a project file as the installed strategy (AssetBundleManager::ServerFilePath)
  // builds it. Throws std::logic_error while none is installed (before initialisation).
  static std::string ServerPath(const std::string& url, const std::string& projectName, const std::string& version,
                                const std::string& fileName);

  // The platform directory name of the running platform (Application::platform()).
  static std::string GetCurrentPlatformName();
  static std::string PlatformDirectoryName(tilehaven::RuntimePlatform platform);

  // 32 lowercase hexadecimal digits of the MD5 of the text's bytes (UTF-8).
  static std::string md5(std::string_view source);
  // The digest of a file. Throws std::runtime_error "md5file() fail, error:{reason}" when the
  // file cannot be opened or read.
  static std::string md5file(const std::string& file);
  // The digest of the stream's remaining bytes; closes the stream. Throws as above.
  static std::string md5file(std::ifstream& stream);

  // The frame-stepped digest of a file (FileMD5Request), shared under "CaculateFileMD5:{path}".
  static std::shared_ptr<FileMD5Request> CaculateFileMD5(const std::string& path);

  // The data directory's "version.txt" of the project exactly as stored, or "" when missing.
  // Throws std::runtime_error when the file exists but cannot be read.
  static std::string LocalResVersion(const std::string& projectName);
  // Writes "version.txt" (creating the project directory if needed). The text is written as
  // given, no line break added; the file is replaced atomically. Throws on failure.
  static void SaveVersion(const std::string& projectName, const std::string& version);

  // `source` is `target` or derives from it through its chain of base kinds.
  static bool IsBaseByClass(const ObjectKind& source, const ObjectKind& target);
  // `source` implements the interface kind `target` (found by its full name); false when
  // `target` is not an interface.
  static bool IsImpInterface(const ObjectKind& source, const ObjectKind& target);

  // True when `name` is one safe path component; see tilehaven::IsSafePathComponent. Names from
  // servers and files pass this before they are joined into a path.
  static bool IsSafePathComponent(std::string_view name);
};

}  // namespace OrvoABManager
