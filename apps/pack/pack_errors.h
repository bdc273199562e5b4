// The packer's failure kinds: bad input (exit 2) apart from everything else (exit 1).
#pragma once

#include <stdexcept>

namespace tilehaven::pack {

// The command line or the project source is wrong; nothing has been written.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tilehaven::pack
