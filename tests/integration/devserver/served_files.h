// Files the dev server tests serve: small texts and a patterned binary whose every range differs.
#pragma once

#include <cstddef>

#include "support/test_files.h"

namespace tilehaven::test {

constexpr std::size_t pattern_size = 100000;

}  // namespace tilehaven::test
