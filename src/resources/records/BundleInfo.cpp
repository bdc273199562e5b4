// BundleInfo's JSON form.
#include "resources/records/BundleInfo.h"

#include <nlohmann/json.hpp>

#include "resources/records/record_json.h"

namespace OrvoABManager {

// Converts one bundle entry to and from JSON text; the shared record_json helpers do the field
// mapping, and parse errors return as failed Results.
tilehaven::Result<BundleInfo> BundleInfo::FromJson(std::string_view text, std::string_view sourceName) {
  return record_json::ParseRecord<BundleInfo>(text, sourceName, &record_json::Read);
}

std::string BundleInfo::ToJson() const { return record_json::Dump(record_json::Write(*this)); }

}  // namespace OrvoABManager
