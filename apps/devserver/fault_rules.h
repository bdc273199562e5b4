// Fault injection: rules that make chosen responses fail in chosen ways, for tests.
//
// Each rule names a URL path (matched exactly against the decoded request path, query removed)
// and may be limited to a number of uses. For every request, each kind of fault takes the first
// rule of that kind, in command-line order, whose path matches and which has uses left, and uses
// it up once; so "--status /a=500,1 --status /a=404,1" answers 500, then 404, then normally.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tilehaven::devserver {

enum class FaultKind {
  Status,     // answer with a fixed status code
  Body,       // answer with the bytes of a file
  DropAfter,  // close the connection after that many body bytes
  FlipByte,   // send the body byte at that offset inverted (xor 0xff)
  Delay,      // hold the response back for that many milliseconds
  Trickle,    // send the body one byte per that many milliseconds
  RangeFrom,  // answer a range request with the part from that offset
};

struct FaultRule {
  FaultKind kind = FaultKind::Status;
  std::string path;                        // empty: every path (only for Delay)
  std::uint64_t number = 0;                // status code, byte count, offset or milliseconds
  std::string file;                        // the body file of a Body rule
  std::optional<std::uint64_t> uses_left;  // empty: unlimited
};

// Reads the option value of a rule: "PATH=VALUE[,TIMES]", for Delay also "MS[,TIMES]".
// Throws std::invalid_argument with a message naming the offending text.
FaultRule ParseFaultRule(FaultKind kind, std::string_view text);

class FaultRules {
 public:
  void Add(FaultRule rule) { rules_.push_back(std::move(rule)); }
  // The rule of this kind that applies to this request, used up once; empty when none applies.
  std::optional<FaultRule> Take(FaultKind kind, std::string_view path);

 private:
  std::vector<FaultRule> rules_;
};

}  // namespace tilehaven::devserver
