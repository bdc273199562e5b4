// The Lua program's settings, held for the process.
#include "startup/ProgramSettings.h"

#include <utility>

#include "platform/process_reset.h"

// Replaces the whole map on each Set and looks names up without inserting, so Get can tell an
// undeclared name (nullopt) from a setting whose text is empty.
std::map<std::string, std::string> ProgramSettings::values_;

namespace {
const bool registered = (tilehaven::RegisterProcessReset([] { ProgramSettings::Set({}); }), true);
}  // namespace

void ProgramSettings::Set(std::map<std::string, std::string> values) { values_ = std::move(values); }

std::optional<std::string> ProgramSettings::Get(const std::string& name) {
  auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}
