// The exception of the zip helpers for read and write failures of whole-archive operations.
#pragma once

#include <stdexcept>

namespace tilehaven {

class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tilehaven
