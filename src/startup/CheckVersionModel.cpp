// Reading the version-check answer.
#include "startup/CheckVersionModel.h"

#include <nlohmann/json.hpp>

#include "platform/util/json_reader.h"

tilehaven::Result<CheckVersionModel> CheckVersionModel::FromJson(std::string_view text) {
  namespace json = tilehaven::json;
  constexpr std::string_view kSource = "the version-check answer";
  try {
    nlohmann::json object = json::ParseObject(text, kSource);
    json::Location at(kSource);
    CheckVersionModel model;
    json::Read(object, "code", at, model.code);
    json::Read(object, "channel", at, model.channel);
    json::Read(object, "os", at, model.os);
    json::Read(object, "update", at, model.update);
    json::Read(object, "tag", at, model.tag);
    json::Read(object, "resource", at, model.resource);
    json::Read(object, "package", at, model.package);
    return model;
  } catch (const json::JsonShapeError& error) {
    return tilehaven::Result<CheckVersionModel>::Failure(error.what());
  }
}
