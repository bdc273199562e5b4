// Deriving the next sequence number from the server layout.
#include "sequence_number.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "resources/OrvoABConst.h"
#include "resources/records/ProjectBuildInfo.h"

namespace tilehaven::pack {
namespace fs = std::filesystem;

// Looks through every version folder of a project for one platform's build description and returns
// one more than the highest sequence read: 4 and 7 on disk give 8, an absent project folder gives
// 1.
std::int64_t NextSequence(const fs::path& out, const std::string& project, const std::string& platform) {
  std::int64_t highest = 0;
  std::error_code status;
  for (fs::directory_iterator version(out / project, status), end; !status && version != end; version.increment(status)) {
    fs::path description = version->path() / platform / OrvoABManager::OrvoABConst::project_build_info;
    std::error_code exists;
    if (!fs::is_regular_file(description, exists)) continue;
    Result<OrvoABManager::ProjectBuildInfo> info = OrvoABManager::ProjectBuildInfo::FromFile(description);
    if (info) highest = std::max(highest, info.value().sequence);
  }
  // The largest value is returned unchanged, because adding one to it would overflow a signed
  // integer.
  return highest == std::numeric_limits<std::int64_t>::max() ? highest : highest + 1;
}

}  // namespace tilehaven::pack
