// StringTool: exact, case-sensitive replacement of every occurrence of a text.
#pragma once

#include <string>

class StringTool {
 public:
  // `str` with every occurrence of `oldStr` (left to right, not overlapping) replaced by
  // `newStr`. An empty `oldStr` is misuse (std::invalid_argument), as it matches everywhere.
  static std::string Replase(const std::string& str, const std::string& oldStr, const std::string& newStr);
};
