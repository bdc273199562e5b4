// Parsing and selection of fault rules.
#include "fault_rules.h"

#include <stdexcept>

#include "decimal_number.h"

namespace tilehaven::devserver {
namespace {

// Turns option values such as "/a=500,1" into fault rules and hands out matching rules one use at
// a time. ParseFaultRule splits off the path, TakeTimes the count, and SetValue reads what
// remains; each reports bad text through Refuse, which throws. FaultRules::Take counts uses down
// in the stored rules, so its answer depends on earlier calls.
const char* Form(FaultKind kind) {
  switch (kind) {
    case FaultKind::Status: return "PATH=CODE[,TIMES]";
    case FaultKind::Body: return "PATH=FILE[,TIMES]";
    case FaultKind::DropAfter: return "PATH=BYTES[,TIMES]";
    case FaultKind::FlipByte: return "PATH=OFFSET[,TIMES]";
    case FaultKind::Delay: return "[PATH=]MILLISECONDS[,TIMES]";
    case FaultKind::Trickle: return "PATH=MILLISECONDS[,TIMES]";
    case FaultKind::RangeFrom: return "PATH=OFFSET[,TIMES]";
  }
  return "";
}

[[noreturn]] void Refuse(FaultKind kind, std::string_view text, std::string_view why) {
  throw std::invalid_argument("expected " + std::string(Form(kind)) + ", got '" + std::string(text) + "': " + std::string(why));
}

// Splits a trailing ",TIMES" off the value; a trailing comma with digits is always a count.
std::string_view TakeTimes(FaultKind kind, std::string_view full, std::string_view value, FaultRule& rule) {
  // Searching from the end lets file names hold commas: "x,y.bin,2" is the file "x,y.bin" used
  // twice, while "x,y.bin" stays whole because "y.bin" is no number.
  std::size_t comma = value.rfind(',');
  if (comma == std::string_view::npos) return value;
  auto times = ParseNumber(value.substr(comma + 1));
  if (!times) return value;
  if (*times == 0) Refuse(kind, full, "TIMES must be at least 1");
  rule.uses_left = *times;
  return value.substr(0, comma);
}

void SetValue(FaultKind kind, std::string_view full, std::string_view value, FaultRule& rule) {
  if (kind == FaultKind::Body) {
    if (value.empty()) Refuse(kind, full, "the file name is empty");
    rule.file = std::string(value);
    return;
  }
  auto number = ParseNumber(value);
  if (!number) Refuse(kind, full, "'" + std::string(value) + "' is not a non-negative integer");
  if (kind == FaultKind::Status && (*number < 200 || *number > 599)) {
    Refuse(kind, full, "the status code must lie between 200 and 599");
  }
  rule.number = *number;
}

}  // namespace

FaultRule ParseFaultRule(FaultKind kind, std::string_view text) {
  FaultRule rule;
  rule.kind = kind;
  std::string_view value = text;
  // Only the first '=' separates, so a file name may contain further ones.
  std::size_t equals = text.find('=');
  if (equals != std::string_view::npos) {
    rule.path = std::string(text.substr(0, equals));
    value = text.substr(equals + 1);
    if (rule.path.empty() || rule.path.front() != '/') Refuse(kind, text, "PATH must start with '/'");
  } else if (kind != FaultKind::Delay) {
    Refuse(kind, text, "no '=' between PATH and value");
  }
  value = TakeTimes(kind, text, value, rule);
  SetValue(kind, text, value, rule);
  return rule;
}

std::optional<FaultRule> FaultRules::Take(FaultKind kind, std::string_view path) {
  for (FaultRule& rule : rules_) {
    // Spent rules stay in the list and are passed over, which gives the next matching rule its
    // turn.
    if (rule.kind != kind || (rule.uses_left && *rule.uses_left == 0)) continue;
    if (!rule.path.empty() && rule.path != path) continue;
    // Counts down before the copy is made, so the returned rule shows the uses left after this
    // one.
    if (rule.uses_left) --*rule.uses_left;
    return rule;
  }
  return std::nullopt;
}

}  // namespace tilehaven::devserver
