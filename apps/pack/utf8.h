// UTF-8 validity of names that end up in JSON and zip entry names.
#pragma once

#include <string_view>

namespace tilehaven::pack {

bool IsValidUtf8(std::string_view text);

}  // namespace tilehaven::pack
