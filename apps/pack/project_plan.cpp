// Checking names and dependencies, and laying out the bundles of a build.
#include "project_plan.h"

#include <algorithm>
#include <map>
#include <set>

#include "pack_errors.h"
#include "platform/util/path_safety.h"
#include "resources/OrvoABConst.h"
#include "resources/ResourceSignature.h"
#include "resources/bundle_naming.h"
#include "sequence_number.h"
#include "utf8.h"

namespace tilehaven::pack {
namespace {

using OrvoABManager::BundleFileName;
using OrvoABManager::BundleId;

// Project, version and platform become folder names in WriteProject, and the project and suffix go
// into bundle file names, so all of them are checked before any path is built.
void CheckOptions(const BuildOptions& options) {
  auto check = [](const std::string& value, const char* what, bool allowDot) {
    if (!IsSafePathComponent(value) || !IsValidUtf8(value) || (!allowDot && value.find('.') != std::string::npos)) {
      throw InputError(std::string(what) + " \"" + value + "\" is not usable as a file name" + (allowDot ? "" : " without '.'"));
    }
  };
  check(options.project, "project name", false);
  if (options.project.find(':') != std::string::npos) {
    throw InputError("project name \"" + options.project + "\" holds ':', which script names use to name a project");
  }
  // Dots are allowed here alone, so a version like "1.2.0" passes while a project name like
  // "my.game" does not.
  check(options.version, "version", true);
  check(options.platform, "platform name", false);
  const std::string& suffix = options.suffix;
  // ".ab" passes; "ab", "." and ".tar.gz" are refused. The emptiness test has to come first, as
  // suffix[0] is read right after it.
  if (!suffix.empty() &&
      (suffix[0] != '.' || suffix.size() < 2 || suffix.find('.', 1) != std::string::npos || !IsSafePathComponent(suffix))) {
    throw InputError("suffix \"" + suffix + "\" must be empty or one extension such as .ab");
  }
}

// Looks only at the names themselves: usable, not this project, not repeated. Whether the other
// projects exist is not checked.
void CheckProjectDependencies(const BuildOptions& options, const ProjectDescription& description) {
  std::set<std::string> seen;
  for (const std::string& name : description.dependenceProject) {
    if (!IsSafePathComponent(name)) throw InputError("dependenceProject: \"" + name + "\" is not a usable project name");
    if (name == options.project) throw InputError("dependenceProject: the project \"" + name + "\" depends on itself");
    if (!seen.insert(name).second) throw InputError("dependenceProject: \"" + name + "\" is listed twice");
  }
}

using Graph = std::map<std::string, std::vector<std::string>>;

// Turns the bundleDependencies of project.json into a graph keyed by bundle folder name. Both ends
// of every edge are checked against the folders found, so the later lookups with at() cannot miss.
Graph DependencyGraph(const ProjectSource& source) {
  std::set<std::string> bundles;
  for (const SourceBundle& bundle : source.bundles) bundles.insert(bundle.name);
  Graph graph;
  // Indexing alone creates an empty list, so a bundle without dependencies is a node too; graph.at
  // in FindCycle would throw for it otherwise.
  for (const SourceBundle& bundle : source.bundles) graph[bundle.name];
  for (const auto& [bundle, dependencies] : source.description.bundleDependencies) {
    if (!bundles.count(bundle)) throw InputError("bundleDependencies: \"" + bundle + "\" is not a bundle folder of the project");
    std::set<std::string> listed;
    for (const std::string& dependency : dependencies) {
      if (!bundles.count(dependency)) {
        throw InputError("bundleDependencies: bundle \"" + bundle + "\" depends on \"" + dependency + "\", which is not a bundle folder");
      }
      if (!listed.insert(dependency).second) {
        throw InputError("bundleDependencies: bundle \"" + bundle + "\" lists \"" + dependency + "\" twice");
      }
    }
    graph[bundle] = dependencies;
  }
  return graph;
}

// Depth-first search; a node met again while still on the path closes a cycle.
void FindCycle(const Graph& graph, const std::string& node, std::map<std::string, int>& state, std::vector<std::string>& path) {
  // States: 0 not visited, 1 on the current path, 2 finished with no cycle found below it.
  state[node] = 1;
  path.push_back(node);
  for (const std::string& next : graph.at(node)) {
    // With a -> b, b -> c and c -> b the path is a, b, c when b is met again. The message starts
    // at b's place in the path and reads "b -> c -> b", leaving out a. A bundle that lists itself
    // gives "a -> a".
    if (state[next] == 1) {
      auto start = std::find(path.begin(), path.end(), next);
      std::string cycle;
      for (auto it = start; it != path.end(); ++it) cycle += *it + " -> ";
      throw InputError("bundleDependencies: dependency cycle " + cycle + next);
    }
    // Finished nodes are skipped, so a bundle shared by many others is searched once.
    if (state[next] == 0) FindCycle(graph, next, state, path);
  }
  path.pop_back();
  state[node] = 2;
}

void CheckAcyclic(const Graph& graph) {
  std::map<std::string, int> state;
  std::vector<std::string> path;
  // Tries every node as a start because the graph may fall into unconnected parts; the shared
  // `state` keeps nodes from being searched again.
  for (const auto& [node, next] : graph) {
    if (state[node] == 0) FindCycle(graph, node, state, path);
  }
}

// Pairs bundles[i] with source.bundles[i] to name the folder in its messages, so it must run while
// both lists are still in the same order.
void CheckFileNames(const BuildOptions& options, const std::vector<PlannedBundle>& bundles, const ProjectSource& source) {
  // Names the build itself uses: the platform name is the manifest bundle's file name. The archive
  // name is reserved even without --zip, so adding that option later cannot cause a clash.
  const std::set<std::string> fixed{options.platform, OrvoABManager::OrvoABConst::project_build_info,
                                    OrvoABManager::ResourceSignature::description_signature, OrvoABManager::OrvoABConst::project_version,
                                    options.project + ".zip"};
  std::map<std::string, std::string> owners;  // file name -> bundle folder
  for (std::size_t i = 0; i < bundles.size(); ++i) {
    const std::string& fileName = bundles[i].fileName;
    const std::string& folder = source.bundles[i].name;
    if (fixed.count(fileName)) throw InputError("bundle \"" + folder + "\" would be written as \"" + fileName + "\", a reserved file name");
    // emplace leaves an existing entry alone, so on a clash `at` points to the first folder with
    // that name.
    auto [at, added] = owners.emplace(fileName, folder);
    if (!added) throw InputError("bundles \"" + at->second + "\" and \"" + folder + "\" have the same bundle id \"" + fileName + "\"");
  }
}

}  // namespace

ProjectPlan PlanProject(const BuildOptions& options, const ProjectSource& source) {
  CheckOptions(options);
  CheckProjectDependencies(options, source.description);
  Graph graph = DependencyGraph(source);
  CheckAcyclic(graph);

  // Filled by position: bundles, manifestFileName, manifest, description, signingKey. Reordering
  // the fields of ProjectPlan means changing this line too.
  ProjectPlan plan{{}, options.platform, BundleWriter(options.platform), {}, {}};
  // project.json names bundles by folder while the manifest names them by file, so this map
  // translates between them.
  std::map<std::string, std::string> fileNames;  // folder -> bundle file name
  for (const SourceBundle& bundle : source.bundles) {
    std::string fileName = BundleFileName(BundleId(options.project, bundle.name), options.suffix);
    fileNames[bundle.name] = fileName;
    PlannedBundle planned{fileName, BundleWriter(fileName)};
    for (const SourceAsset& asset : bundle.assets) planned.writer.Add(asset.kind, asset.name, asset.bytes, asset.extension);
    plan.bundles.push_back(std::move(planned));
  }
  // Has to come before the sort below, which breaks the index match with source.bundles.
  CheckFileNames(options, plan.bundles, source);

  BundleManifest manifest;
  // Runs over the graph and not over bundleDependencies, so bundles without dependencies are
  // entered as well, with an empty list.
  for (const auto& [bundle, dependencies] : graph) {
    std::vector<std::string> names;
    for (const std::string& dependency : dependencies) names.push_back(fileNames.at(dependency));
    manifest.SetDependencies(fileNames.at(bundle), std::move(names));
  }
  plan.manifest.AddManifest(manifest);
  // Orders by file name, since WriteBundles lists files in the order of this vector. The
  // comparison is by bytes, so "B" sorts before "a".
  std::sort(plan.bundles.begin(), plan.bundles.end(),
            [](const PlannedBundle& a, const PlannedBundle& b) { return a.fileName < b.fileName; });

  // bundleInfos stays empty here; WriteBundles fills it in its own copy.
  OrvoABManager::ProjectBuildInfo& info = plan.description;
  info.projectName = options.project;
  info.displayName = source.description.displayName;
  info.dependenceProject = source.description.dependenceProject;
  info.suffix = options.suffix;
  info.version = options.version;
  info.update_message = source.description.update_message;
  info.update_date = source.description.update_date;
  // An explicit --sequence is used as it is, and NextSequence is not called then.
  info.sequence = options.sequence ? *options.sequence : NextSequence(options.out, options.project, options.platform);
  return plan;
}

}  // namespace tilehaven::pack
