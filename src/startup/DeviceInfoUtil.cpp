// DeviceInfoUtil's process-wide texts.
#include "startup/DeviceInfoUtil.h"

#include "platform/process_reset.h"

// Holds two process-wide texts and empties both on a process reset, through a callback registered
// during static initialisation.
std::string DeviceInfoUtil::imei;
std::string DeviceInfoUtil::oaid;

namespace {
const bool registered = (tilehaven::RegisterProcessReset([] { DeviceInfoUtil::Reset(); }), true);
}  // namespace

void DeviceInfoUtil::Reset() {
  imei.clear();
  oaid.clear();
}
