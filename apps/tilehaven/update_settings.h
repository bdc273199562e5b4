// The app settings of the resource pipeline that `run` and `ready` both apply: the web transfer
// time-outs, how much an answer of no announced length may hold, and whether a signed build
// takes an older description.
#pragma once

#include "startup/app_settings.h"

namespace tilehaven::cli {

// Throws std::runtime_error naming the setting for a value that cannot be used.
void ApplyUpdateSettings(const AppSettings& settings);

}  // namespace tilehaven::cli
