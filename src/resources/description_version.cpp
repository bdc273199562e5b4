// The version check of server descriptions.
#include "resources/description_version.h"

#include "platform/util/composite_format.h"
#include "platform/util/message_excerpt.h"

namespace OrvoABManager {

std::optional<std::string> WrongDescriptionVersion(const ProjectBuildInfo& description, std::string_view version, std::string_view url) {
  if (description.version == version) return std::nullopt;
  return tilehaven::Format("{0} is the description of version \"{1}\", not of version \"{2}\"", url,
                           tilehaven::MessageExcerpt(description.version), version);
}

}  // namespace OrvoABManager
