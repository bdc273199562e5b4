// The default download-server layout.
#include "resources/ServerFilePath.h"

#include "resources/OrvoABTools.h"

namespace OrvoABManager {

std::string DefaultServerFilePath::ServerPath(const std::string& url, const std::string& projectName, const std::string& version,
                                              const std::string& fileName) const {
  // `url` must come without a trailing "/". On Android, "base", "Demo", "1.2" and "a.zip" give
  // "base/Demo/1.2/Android/a.zip".
  return url + "/" + projectName + "/" + version + "/" + OrvoABTools::GetCurrentPlatformName() + "/" + fileName;
}

}  // namespace OrvoABManager
