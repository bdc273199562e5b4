// JSON mapping of Profile and BundleInfo, and the shared parse entry of the records.
#include "resources/records/record_json.h"

#include <nlohmann/json.hpp>

#include "platform/util/message_excerpt.h"

namespace OrvoABManager::record_json {

using tilehaven::json::Location;

void Read(const nlohmann::json& object, const Location& at, Profile& profile) {
  namespace json = tilehaven::json;
  json::RequireObject(object, at);
  std::int32_t updateModel = static_cast<std::int32_t>(profile.updateModel);
  std::int32_t loadMode = static_cast<std::int32_t>(profile.loadMode);
  json::Read(object, "name", at, profile.name);
  json::Read(object, "url", at, profile.url);
  json::Read(object, "updateModel", at, updateModel);
  json::Read(object, "loadMode", at, loadMode);
  json::Read(object, "useDefaultGetProjectVersion", at, profile.useDefaultGetProjectVersion);
  json::Read(object, "ProjectName", at, profile.ProjectName);
  json::Read(object, "GroupName", at, profile.GroupName);
  // Any 32-bit value is kept, as the enumerations are stored as plain integers.
  profile.updateModel = static_cast<UpdateMode>(updateModel);
  profile.loadMode = static_cast<LoadMode>(loadMode);
}

void Read(const nlohmann::json& object, const Location& at, BundleInfo& info) {
  namespace json = tilehaven::json;
  json::RequireObject(object, at);
  json::Read(object, "bundleName", at, info.bundleName);
  json::Read(object, "bundleSize", at, info.bundleSize);
  json::Read(object, "md5", at, info.md5);
  // Sizes are summed into download totals; a negative one would make them lie.
  if (info.bundleSize < 0) at.Key("bundleSize").Fail("must not be negative, found " + std::to_string(info.bundleSize));
}

nlohmann::ordered_json Write(const Profile& profile) {
  nlohmann::ordered_json object;
  object["name"] = profile.name;
  object["url"] = profile.url;
  object["updateModel"] = static_cast<std::int32_t>(profile.updateModel);
  object["loadMode"] = static_cast<std::int32_t>(profile.loadMode);
  object["useDefaultGetProjectVersion"] = profile.useDefaultGetProjectVersion;
  object["ProjectName"] = profile.ProjectName;
  object["GroupName"] = profile.GroupName;
  return object;
}

nlohmann::ordered_json Write(const BundleInfo& info) {
  nlohmann::ordered_json object;
  object["bundleName"] = info.bundleName;
  object["bundleSize"] = info.bundleSize;
  object["md5"] = info.md5;
  return object;
}

std::string Dump(const nlohmann::ordered_json& value) {
  // Strict UTF-8: text that is not valid UTF-8 throws, rather than being written altered.
  return value.dump(2) + "\n";
}

tilehaven::Status ParseObjectInto(std::string_view text, std::string_view sourceName, const ObjectReader& read) {
  try {
    nlohmann::json root = tilehaven::json::ParseObject(text, sourceName);
    read(root, Location(sourceName));
    return tilehaven::Status::Ok();
  } catch (const tilehaven::json::JsonShapeError& error) {
    return tilehaven::Status::Failure(error.what());
  } catch (const std::exception& error) {
    // Server and disk data: whatever else goes wrong reading it is its fault too.
    return tilehaven::Status::Failure(std::string(sourceName) + ": " + tilehaven::MessageExcerpt(error.what()));
  }
}

}  // namespace OrvoABManager::record_json
