// CheckResUpdateRequest: decides what one project needs to be usable, and what it costs.
//
// Made anew by every AssetBundleManager::CheckResUpdate call. Its FrameTask waits for
// initialisation if needed, then classifies the local situation (data directory, built-in
// copy, update mode). Only the verdicts Update and Download go on to the server: the current
// version is asked; for a first download the project archive is probed with a HEAD request
// (blocking, at most 1000 ms); otherwise the server's description is fetched, and when the local
// version file differs from the server version the local bundles' digests are compared with it.
// Versions and digests are compared exactly (case-sensitively). The only thing written is the
// version file, when every digest already matches.
//
// A build with a resource signing key fetches "project_build_info.json.sig" beside the description
// and fails unless it verifies; the verified bytes go onto the result, and when every digest
// already matches they (and the signature) become the local description before the version file.
//
// The request completes without error whenever a verdict was reached, `Error` included (a
// project missing in LOCAL mode); it fails when the version, the description or a digest cannot
// be had, and when the description names a bundle that is not one safe file name. Some paths
// mark it completed without touching progress, as the verdicts that need no server do.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"
#include "resources/records/CheckUpdateResult.h"
#include "resources/records/ProjectBuildInfo.h"

namespace OrvoABManager {

class DurableFiles;

class GetFileFromServerRequest;

struct VerifiedDescription;

class CheckResUpdateRequest : public CustomAsyncOperation<CheckResUpdateRequest> {
 public:
  // What the request sequence starting the check already asked (the dependency query just before,
  // or the check whose result an update verifies); the check takes it instead of asking again.
  struct KnownAnswers {
    std::optional<bool> builtIn;                             // whether the app ships the project
    std::string version;                                     // the server's current version; empty: not known
    std::shared_ptr<const VerifiedDescription> description;  // of that version; signature checked in a signed build
  };

  // A check of `projectName` that takes `known` instead of fetching them again.
  static std::shared_ptr<CheckResUpdateRequest> StartKnowing(const std::string& projectName, KnownAnswers known);

  tilehaven::FrameTask<> CheckResUpdate(std::string projectName);

  std::shared_ptr<CheckUpdateResult> result;

 private:
  tilehaven::FrameTask<> ClassifyLocal(std::string projectName);
  // The verdicts Update and Download: version, archive probe, description, digests; completes the request.
  tilehaven::FrameTask<> CheckWithServer(std::string projectName);
  // The fetched description, once it parses and names only safe bundle files; kept as the result's verified one.
  ProjectBuildInfo TakeDescription(const std::string& projectName, const std::string& bytes, const std::string& url, std::string signature);
  tilehaven::FrameTask<> CompareContent(std::string projectName, ProjectBuildInfo description);
  // Every digest matches: the verdict DontNeedUpdate, and the description and version it vouches
  // for are written, the version once `durable` (the files compared) is on the device.
  tilehaven::FrameTask<> RecordCurrent(std::string projectName, DurableFiles& durable);
  void TakeTexts(const ProjectBuildInfo& description);
  // True when the server offers the project archive (then the verdict is DownloadZip).
  bool ProbeArchive(const std::string& url, const std::string& projectName);
  // Verdict Error with `error` as the result's message and the request's error; marked completed,
  // then the check unwinds.
  [[noreturn]] void Fail(std::string error);

  KnownAnswers known_;
};

}  // namespace OrvoABManager
