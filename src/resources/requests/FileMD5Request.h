// FileMD5Request: the MD5 digest text of a file, spread over frames for large files.
//
// Made by OrvoABTools::CaculateFileMD5 (key "CaculateFileMD5:{0}"). A file shorter than
// md5_max_file_size is digested whole in the first step. A longer one is read in blocks of a
// 200th of its length, clamped to [file_stream_buffer_min, file_stream_buffer_max], with a
// one-frame pause after every 15th block, so that verifying large bundles keeps the frame rate.
// Either way the request completes one frame after the last read, never in the frame it started
// in. A file that cannot be opened or read completes it with that failure as its error (also one
// frame later). The file is closed when the task ends, also when it is stopped.
#pragma once

#include <cstdint>
#include <string>

#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"

namespace OrvoABManager {

class FileMD5Request : public CustomAsyncOperation<FileMD5Request> {
 public:
  static constexpr std::int64_t md5_max_file_size = 52428800;
  static constexpr std::int32_t file_stream_buffer_min = 1048576;
  static constexpr std::int32_t file_stream_buffer_max = 20971520;
  static constexpr int blocks_per_frame = 15;

  tilehaven::FrameTask<> CaculateMD5(std::string filePath);

  // The block size for a file of `length` bytes (at least md5_max_file_size).
  static std::int32_t BlockSize(std::int64_t length);

  std::string md5;  // 32 lowercase hexadecimal digits
};

}  // namespace OrvoABManager
