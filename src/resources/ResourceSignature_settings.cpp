// The resource signing key from an app's build settings (app.json).
#include <nlohmann/json.hpp>

#include "platform/util/json_reader.h"
#include "resources/ResourceSignature.h"

namespace OrvoABManager {

using tilehaven::Status;

Status ResourceSignature::ConfigureFromAppSettings(std::string_view appJsonText, std::string_view origin) {
  // No key stays set on any failure: a half-read setting must not leave an older key in force.
  ClearPublicKey();
  const std::string where(origin);
  nlohmann::json settings;
  try {
    settings = tilehaven::json::ParseJson(appJsonText, where);
  } catch (const tilehaven::json::JsonShapeError& error) {
    return Status::Failure(error.what());
  }
  if (!settings.is_object()) {
    return Status::Failure(where + " is not a JSON object, so its resource_public_key cannot be read");
  }
  auto key = settings.find("resource_public_key");
  if (key == settings.end()) return Status::Ok();
  if (!key->is_string()) return Status::Failure(where + ": resource_public_key must be a text, found " + key->dump());
  Status set = SetPublicKey(key->get<std::string>());
  if (!set) return Status::Failure(where + ": " + set.error());
  return Status::Ok();
}

}  // namespace OrvoABManager
