// The app setting that bounds what a project archive may hold beyond its description.
#pragma once

#include "platform/util/result.h"
#include "startup/app_settings.h"

// "archive_max_unlisted_size" (bytes, above 0) into the archive installs; fails naming the key.
tilehaven::Status ApplyArchiveSettings(const AppSettings& settings);
