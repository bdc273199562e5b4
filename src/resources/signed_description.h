// Signed project descriptions in the update pipeline.
//
// A build with a resource signing key (ResourceSignature::IsEnforced()) accepts a project
// description from the download server or from a project archive only with a valid signature
// over its exact bytes, and afterwards trusts only the MD5s that verified description lists. The
// check keeps the verified bytes on its result, so that what later lands in the data directory is
// byte for byte what was verified, never a second download that might differ. Built-in projects
// ship inside the app and are trusted as they are.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/frame_task.h"
#include "platform/util/result.h"
#include "resources/records/ProjectBuildInfo.h"

namespace OrvoABManager {

// A description whose signature was checked: its exact bytes, the signature file's text and its fields.
struct VerifiedDescription {
  std::string bytes;
  std::string signature;
  ProjectBuildInfo info;
  std::string url;  // where it came from, for messages

  // The entry of a listed file, or none.
  const BundleInfo* Entry(std::string_view fileName) const;
};

// Fetches "project_build_info.json.sig" of the version from the download server, with the same
// server path strategy as the description, and checks it against `descriptionBytes` (fetched
// from `descriptionUrl`). Gives the signature file's text once it verified, else why the
// description is refused, naming the project and both URLs, logged as an error (misuse of the
// façade becomes that text).
tilehaven::FrameTask<tilehaven::Result<std::string>> CheckServerSignature(std::string projectName, std::string version,
                                                                          std::string descriptionBytes, std::string descriptionUrl);

// Writes the description into the project's data directory, atomically, with its signature
// beside it; an empty `signatureText` removes a signature left there by an earlier copy. The
// signature goes first: a project counts as present once its description is in place.
void WriteLocalDescription(const std::string& projectName, std::string_view bytes, std::string_view signatureText);

// The local description and its signature, made byte-identical to `verified` where they are not.
void KeepLocalDescription(const std::string& projectName, const VerifiedDescription& verified);

// After the built-in description was copied into the data directory: the built-in signature is
// copied beside it when there is one, else a stale local one is removed.
void CopyBuiltInSignature(const std::string& projectName);

}  // namespace OrvoABManager
