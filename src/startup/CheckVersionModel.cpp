// Reading the version-check answer.
#include "startup/CheckVersionModel.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/util/json_reader.h"
#include "platform/util/message_excerpt.h"

// Turns the answer's text into a model, with exceptions made into failures, and names what a valid
// answer still lacks. FromJson lists in `absent` the members that came missing or null.
// WhatTheStartUpLacks reads that list, so a model filled by hand needs it filled too.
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
    for (const char* member : {"code", "channel", "os", "update", "tag", "resource", "package"}) {
      // A missing number and a sent 0 look alike in the model, so absence is kept by name.
      if (auto found = object.find(member); found == object.end() || found->is_null()) model.absent.emplace_back(member);
    }
    return model;
  } catch (const json::JsonShapeError& error) {
    return tilehaven::Result<CheckVersionModel>::Failure(error.what());
  } catch (const std::exception& error) {
    return tilehaven::Result<CheckVersionModel>::Failure(std::string(kSource) + ": " + tilehaven::MessageExcerpt(error.what()));
  }
}

std::string CheckVersionModel::WhatTheStartUpLacks() const {
  auto isAbsent = [this](std::string_view member) { return std::find(absent.begin(), absent.end(), member) != absent.end(); };
  std::string lacking;
  auto lack = [&lacking](std::string_view what) { lacking += (lacking.empty() ? "" : ", ") + std::string(what); };
  // A forced update needs nothing but the package's address, so a missing tag or resource is not
  // reported.
  if (update == 1) {
    if (package.empty()) lack("no \"package\" (the new app's address)");
    return lacking;
  }
  // A tag of 0 passes if it was sent; an empty resource counts as lacking, sent or not.
  if (isAbsent("tag")) lack("no \"tag\" (the resource version)");
  if (resource.empty()) lack("no \"resource\" (the download server)");
  return lacking;
}
