// CheckVersionModel: the account server's answer to the version check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/util/result.h"

struct CheckVersionModel {
  std::int32_t code = 0;     // 0: the answer is valid
  std::int32_t channel = 0;  // not used
  std::string os;            // not used
  std::int32_t update = 0;   // 1: this app version must be replaced
  std::int32_t tag = 0;      // resource version of every project
  std::string resource;      // download server address
  std::string package;       // address of the new app package

  // The members above that the answer did not carry (missing or null).
  std::vector<std::string> absent;

  // Members by name; missing or null members keep their defaults, unknown ones are ignored.
  // Fails (naming the fault) for a body that is not a JSON object or a member of another type.
  static tilehaven::Result<CheckVersionModel> FromJson(std::string_view text);

  // What a valid answer (code 0) lacks for the start-up to go on, for a message: the resource
  // version and the download server, or for a forced update the package's address. Empty when
  // nothing is missing; an answer without them could only fail later in a way no retry mends.
  std::string WhatTheStartUpLacks() const;
};
