// AppConfig's defaults.
#include "startup/AppConfig.h"

#include "platform/process_reset.h"
#include "platform/services/application.h"

std::int32_t AppConfig::channel = 0;
std::int32_t AppConfig::os_type = 0;
std::string AppConfig::current_res_version;
std::string AppConfig::app_version = "1.0.0";
std::string AppConfig::url;
std::string AppConfig::version = "2";
std::string AppConfig::agreementHost;

namespace {
// The comma expression registers the reset during static initialisation and yields true merely to
// give the constant a value.
const bool registered = (tilehaven::RegisterProcessReset([] { AppConfig::Reset(); }), true);
}  // namespace

std::string AppConfig::deviceId() { return tilehaven::Application::deviceUniqueIdentifier() + "sd11"; }

// Repeats the initial values of the definitions above; a default changed in one place must be
// changed in the other.
void AppConfig::Reset() {
  channel = 0;
  os_type = 0;
  current_res_version.clear();
  app_version = "1.0.0";
  url.clear();
  version = "2";
  agreementHost.clear();
}
