// HTTP header names: validity, case-insensitive comparison and lookup in a header list.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/web/web_request.h"

namespace tilehaven {

// A token as HTTP defines it: visible ASCII letters, digits and !#$%&'*+-.^_`|~, not empty.
bool IsHeaderName(std::string_view name);
bool SameHeaderName(std::string_view a, std::string_view b);
// The value of the last header of that name.
std::optional<std::string> FindHeader(const HeaderList& headers, std::string_view name);

}  // namespace tilehaven
