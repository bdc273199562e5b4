// Mapping of the resource records to and from JSON values, shared by their parse functions.
//
// Internal to src/resources: callers use the records' FromJson/ToJson.
#pragma once

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "platform/util/json_reader.h"
#include "platform/util/result.h"
#include "resources/records/BundleInfo.h"
#include "resources/records/Profile.h"

namespace OrvoABManager::record_json {

void Read(const nlohmann::json& object, const tilehaven::json::Location& at, Profile& profile);
void Read(const nlohmann::json& object, const tilehaven::json::Location& at, BundleInfo& info);
nlohmann::ordered_json Write(const Profile& profile);
nlohmann::ordered_json Write(const BundleInfo& info);

// Pretty-printed text with two-space indentation and a final line break.
std::string Dump(const nlohmann::ordered_json& value);

// Parses `text` as one JSON object and runs `read` on it; a syntax or shape error becomes a
// failed Status naming `sourceName`.
using ObjectReader = std::function<void(const nlohmann::json& object, const tilehaven::json::Location& at)>;
tilehaven::Status ParseObjectInto(std::string_view text, std::string_view sourceName, const ObjectReader& read);

template <class Record>
tilehaven::Result<Record> ParseRecord(std::string_view text, std::string_view sourceName,
                                      void (*read)(const nlohmann::json&, const tilehaven::json::Location&, Record&)) {
  Record record;
  tilehaven::Status status = ParseObjectInto(
      text, sourceName, [&](const nlohmann::json& object, const tilehaven::json::Location& at) { read(object, at, record); });
  if (!status) return tilehaven::Result<Record>::Failure(status.error());
  return record;
}

}  // namespace OrvoABManager::record_json
