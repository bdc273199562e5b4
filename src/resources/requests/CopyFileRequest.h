// CopyFileRequest: one file copied from the built-in data (or any path or URL) to the data directory.
//
// Made by FileTools::Copy, shared under "copy:{source}{destination}". Its FrameTask waits for the
// end of the frame, creates the destination's folder, reads the source with a web request into
// "<destination>.tempFile" and renames that over the destination once complete, so that an
// existing destination is replaced in one step and an interrupted copy never leaves a partial
// file under the destination's name. A failed read completes the request with the web request's
// error and deletes the temporary file.
#pragma once

#include <string>

#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"

namespace OrvoABManager {

class CopyFileRequest : public CustomAsyncOperation<CopyFileRequest> {
 public:
  tilehaven::FrameTask<> Copy(std::string source, std::string des);
};

}  // namespace OrvoABManager
