// Reads serialized FileDescriptorSets (what `protoc -o` writes) into a Schema.
#pragma once

#include <cstddef>

#include "lua_modules/pb/schema.h"

namespace tilehaven::pb {

// Merges the definitions of a FileDescriptorSet into schema. A type defined again has its own
// fields replaced; extension fields added by other files are kept. On failure returns false and
// leaves schema untouched; offset is then the 1-based position where the bad element starts,
// and on success the position just past the data. May throw std::bad_alloc.
bool LoadFileDescriptorSet(Schema& schema, const char* data, size_t size, size_t& offset);

// Undoes C escapes as protoc writes them in bytes defaults (\n, \\, \ooo, \xhh, ...).
std::string UnescapeC(std::string_view text);

}  // namespace tilehaven::pb
