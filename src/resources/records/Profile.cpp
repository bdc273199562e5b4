// Profile's JSON form.
#include "resources/records/Profile.h"

#include <nlohmann/json.hpp>

#include "resources/records/record_json.h"

namespace OrvoABManager {

// Parses and prints one profile through the shared record_json helpers; bad input returns a failed
// Result, while ToJson throws on invalid UTF-8.
tilehaven::Result<Profile> Profile::FromJson(std::string_view text, std::string_view sourceName) {
  return record_json::ParseRecord<Profile>(text, sourceName, &record_json::Read);
}

std::string Profile::ToJson() const { return record_json::Dump(record_json::Write(*this)); }

}  // namespace OrvoABManager
