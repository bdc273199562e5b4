// Text replacement.
#include "diagnostics/StringTool.h"

#include <stdexcept>

// Builds a new string in one pass over the input and never searches inserted text again, so
// replacing "a" with "aa" in "aba" gives "aabaa" and ends.
std::string StringTool::Replase(const std::string& str, const std::string& oldStr, const std::string& newStr) {
  // An empty pattern would match at the same position on each pass, and the loop below would not
  // end.
  if (oldStr.empty()) throw std::invalid_argument("StringTool.Replase: the text to replace is empty");
  std::string result;
  std::size_t from = 0;
  for (std::size_t at = str.find(oldStr); at != std::string::npos; at = str.find(oldStr, from)) {
    result.append(str, from, at - from).append(newStr);
    from = at + oldStr.size();
  }
  return result.append(str, from, std::string::npos);
}
