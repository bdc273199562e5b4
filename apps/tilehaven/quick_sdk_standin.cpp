// The channel SDK stand-in.
#include "quick_sdk_standin.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/services/android_bridge.h"
#include "platform/services/console_log.h"

namespace tilehaven::cli {

void RegisterQuickSdkStandIn(std::int32_t channel) {
  const std::string kClass = "com.corvane.tilehaven.QuickUtil";
  AndroidBridge::RegisterStaticMethod(kClass, "Init", [](const std::vector<AndroidValue>& arguments) -> AndroidValue {
    const std::string* receiver = arguments.size() == 2 ? std::get_if<std::string>(&arguments[0]) : nullptr;
    const std::string* callback = arguments.size() == 2 ? std::get_if<std::string>(&arguments[1]) : nullptr;
    if (receiver == nullptr || callback == nullptr) {
      throw std::invalid_argument("QuickUtil.Init takes the receiver object's name and the callback method's name");
    }
    ConsoleLog::Log("QuickUtil stand-in: Init(" + *receiver + ", " + *callback + ")");
    return {};
  });
  AndroidBridge::RegisterStaticMethod(kClass, "GetChannelType", [channel](const std::vector<AndroidValue>&) -> AndroidValue {
    return channel;
  });
}

}  // namespace tilehaven::cli
