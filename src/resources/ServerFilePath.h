// How the URL of a project file on the download server is built.
#pragma once

#include <string>

namespace OrvoABManager {

class IServerFilePath {
 public:
  virtual ~IServerFilePath() = default;
  virtual std::string ServerPath(const std::string& url, const std::string& projectName, const std::string& version,
                                 const std::string& fileName) const = 0;
};

// "{url}/{projectName}/{version}/{platform directory name}/{fileName}".
class DefaultServerFilePath final : public IServerFilePath {
 public:
  std::string ServerPath(const std::string& url, const std::string& projectName, const std::string& version,
                         const std::string& fileName) const override;
};

}  // namespace OrvoABManager
