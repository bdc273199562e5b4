// The download server address the account server names: only an absolute http or https URL.
// Anything else (file://, a bare path, another scheme) would let the answer point the resource
// pipeline at the device's own files or at a transport the shell does not secure.
#pragma once

#include <string_view>

#include "platform/util/result.h"

// Fails saying why `address` cannot be the download server.
tilehaven::Status CheckDownloadServerAddress(std::string_view address);
