// The app's version provider.
#include "startup/CustomGetProjectVersion.h"

#include "platform/services/console_log.h"
#include "startup/AppConfig.h"

// Answers for every project with the one version held in AppConfig, so the name passed in is only
// logged.
void CustomGetProjectVersion::GetProjectVersion(const std::string& projectName) {
  tilehaven::ConsoleLog::Log("get project version:" + projectName);
}

std::string CustomGetProjectVersion::Result() { return AppConfig::current_res_version; }
