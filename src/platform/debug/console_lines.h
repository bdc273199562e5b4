// The debug console as lines, for the plain presenter: what changed since the last frame.
//
//   debug: asking for the entry code
//   debug: shown
//   debug: text 设置红中麻将Url/输入URL (HZMJ_URL) "ws://..."     a property and its value
//   debug: button 设置红中麻将Url/设置URL (SetHZMJUrl)
//   debug: hidden
// Options are listed when the panel is shown and again when a value changes.
#pragma once

#include <iosfwd>
#include <map>
#include <string>

#include "platform/debug/debug_console.h"

namespace tilehaven {

class ConsoleLines {
 public:
  void Report(std::ostream& out);

 private:
  ConsoleState shown_ = ConsoleState::Hidden;
  std::map<std::string, std::string> described_;  // member -> its line
};

// "text 设置红中麻将Url/输入URL (HZMJ_URL) \"...\"": an option without the "debug: " prefix.
std::string DescribeOption(const std::string& category, const DebugOption& option);

}  // namespace tilehaven
