// Comparing an offered description's sequence with the installed one.
#include "resources/description_order.h"

#include <filesystem>
#include <system_error>

#include "platform/process_reset.h"
#include "platform/util/composite_format.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"

namespace OrvoABManager {

using tilehaven::Format;
using tilehaven::Status;

namespace {

bool& Allowed() {
  static bool allowed = false;
  return allowed;
}

}  // namespace

void DescriptionOrder::SetDowngradeAllowed(bool allowed) {
  static const bool registered = (tilehaven::RegisterProcessReset([] { Allowed() = false; }), true);
  (void)registered;
  Allowed() = allowed;
}

bool DescriptionOrder::downgradeAllowed() { return Allowed(); }

Status CheckNotOlderThanInstalled(const std::string& projectName, const ProjectBuildInfo& offered, const std::string& source) {
  std::filesystem::path local = OrvoABTools::LocalResPath(projectName, OrvoABConst::project_build_info);
  std::error_code status;
  if (!std::filesystem::exists(local, status)) return Status::Ok();
  // The installed description was verified when it was written; one that cannot be read any more
  // has nothing to compare with, and the update that follows repairs it.
  tilehaven::Result<ProjectBuildInfo> installed = ProjectBuildInfo::FromFile(local);
  if (!installed || offered.sequence >= installed.value().sequence) return Status::Ok();
  if (DescriptionOrder::downgradeAllowed()) return Status::Ok();
  return Status::Failure(Format(
      "{0} offers version \"{1}\" with the sequence number {2}, older than the installed version \"{3}\" (sequence number {4}): "
      "the downgrade is refused (the app setting allow_resource_downgrade allows it)",
      source, offered.version.substr(0, 200), offered.sequence, installed.value().version.substr(0, 200), installed.value().sequence));
}

}  // namespace OrvoABManager
