// A stand-in for the Android channel SDK class com.corvane.tilehaven.QuickUtil.
//
// Registered with the Android bridge, so that the shell's Android path (`--platform Android`)
// runs here: "Init" records the receiver and callback names it is given, "GetChannelType"
// answers the channel number of the setting "android.channel".
#pragma once

#include <cstdint>

namespace tilehaven::cli {

void RegisterQuickSdkStandIn(std::int32_t channel);

}  // namespace tilehaven::cli
