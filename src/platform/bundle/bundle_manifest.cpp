// The bundle manifest's JSON form and its dependency closure.
#include "platform/bundle/bundle_manifest.h"

#include <deque>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "platform/bundle/bundle_format.h"
#include "platform/util/json_reader.h"
#include "platform/util/message_excerpt.h"
#include "platform/util/path_safety.h"

namespace tilehaven {
namespace {

// Maintains the map from each bundle to its direct dependencies, converts it to and from JSON and
// derives the indirect dependencies. Parse validates names and repeats, then fills the map through
// SetDependencies, the same entry point other callers use. FromJson wraps Parse and turns its
// exceptions into a failed Result. The map holds only what was listed; GetAllDependencies walks it
// afresh on each call, so no cached closure can go stale.
void RequireSafeName(const std::string& name, const json::Location& at) {
  if (!IsSafePathComponent(name)) at.Fail("is not a safe bundle file name: \"" + MessageExcerpt(name) + "\"");
}

BundleManifest Parse(std::string_view text, std::string_view source) {
  nlohmann::json root = json::ParseObject(text, source);
  json::Location at(source);
  const nlohmann::json* bundles = json::FindArray(root, "bundles", at);
  if (bundles == nullptr) at.Key("bundles").Fail("is missing");
  json::Location list = at.Key("bundles");
  BundleManifest manifest;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < bundles->size(); ++i) {
    json::Location here = list.Index(i);
    const nlohmann::json& entry = (*bundles)[i];
    json::RequireObject(entry, here);
    std::string name;
    std::vector<std::string> dependencies;
    json::Read(entry, "name", here, name);
    json::Read(entry, "dependencies", here, dependencies);
    RequireSafeName(name, here.Key("name"));
    // Needed because SetDependencies replaces an existing entry: without this check a second
    // listing would silently overwrite the first.
    if (!seen.insert(name).second) here.Key("name").Fail("lists the bundle \"" + MessageExcerpt(name) + "\" a second time");
    json::Location dependencyList = here.Key("dependencies");
    // SetDependencies checks the names again, but checking here lets the message point at the
    // exact element.
    for (std::size_t d = 0; d < dependencies.size(); ++d) RequireSafeName(dependencies[d], dependencyList.Index(d));
    manifest.SetDependencies(name, std::move(dependencies));
  }
  return manifest;
}

}  // namespace

Result<BundleManifest> BundleManifest::FromJson(std::string_view text, std::string_view source) {
  try {
    return Parse(text, source);
  } catch (const json::JsonShapeError& error) {
    return Result<BundleManifest>::Failure(error.what());
  } catch (const std::exception& error) {
    return Result<BundleManifest>::Failure(std::string(source) + ": " + MessageExcerpt(error.what()));
  }
}

std::string BundleManifest::ToJson() const {
  nlohmann::ordered_json bundles = nlohmann::ordered_json::array();
  // The map iterates in name order, so equal manifests give identical text whatever order their
  // bundles were added in.
  for (const auto& [name, dependencies] : dependencies_) {
    bundles.push_back({{"name", name}, {"dependencies", dependencies}});
  }
  nlohmann::ordered_json root;
  root["format"] = bundle_format::kFormatVersion;
  root["bundles"] = std::move(bundles);
  return root.dump();
}

// All names are checked before the map is touched, so a throw leaves the manifest as it was.
void BundleManifest::SetDependencies(const std::string& bundle, std::vector<std::string> directDependencies) {
  if (!IsSafePathComponent(bundle)) throw std::invalid_argument("unsafe bundle file name in a manifest: \"" + bundle + "\"");
  for (const std::string& name : directDependencies) {
    if (!IsSafePathComponent(name)) throw std::invalid_argument("unsafe dependency name in a manifest: \"" + name + "\"");
  }
  dependencies_[bundle] = std::move(directDependencies);
}

std::vector<std::string> BundleManifest::GetAllAssetBundles() const {
  std::vector<std::string> names;
  names.reserve(dependencies_.size());
  for (const auto& [name, dependencies] : dependencies_) names.push_back(name);
  return names;
}

const std::vector<std::string>& BundleManifest::GetDirectDependencies(std::string_view bundle) const {
  // An unlisted bundle needs something that outlives the call, since the result is a reference.
  // For a listed bundle the reference is into the map, and setting that bundle's dependencies
  // again changes what it shows.
  static const std::vector<std::string> kNone;
  auto found = dependencies_.find(bundle);
  return found == dependencies_.end() ? kNone : found->second;
}

// With A -> B, C; B -> D, A; and C -> D, asking for A queues B and C. B then adds D and skips A, C
// skips D, and the result is B, C, D.
std::vector<std::string> BundleManifest::GetAllDependencies(std::string_view bundle) const {
  std::vector<std::string> all;
  // Starting with the bundle itself keeps it out of the result even when a cycle leads back to it.
  std::set<std::string, std::less<>> seen{std::string(bundle)};
  std::deque<std::string_view> pending{bundle};
  while (!pending.empty()) {
    std::string_view current = pending.front();
    pending.pop_front();
    for (const std::string& dependency : GetDirectDependencies(current)) {
      if (!seen.insert(dependency).second) continue;
      all.push_back(dependency);
      // The queued view refers to the string inside the map, not to `all`, whose strings may move
      // as it grows.
      pending.push_back(dependency);
    }
  }
  return all;
}

}  // namespace tilehaven
