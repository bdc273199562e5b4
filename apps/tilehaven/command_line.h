// Reading a command's words: its options by name, its operands, --help and --version.
//
// "--name value" and "--name=value" are both accepted. A word that starts with "-" is an option
// wherever it stands: an unknown one is reported as unknown, also as the last word. A known
// option's value is the next word unless that word is itself an option ("--data --ui tty" lacks
// the directory); a value may be a negative number ("--fps -5" is refused by --fps, not taken for
// an option). An empty value is never meant: it is a usage error naming the option. "--help" or
// "-h" and "--version" anywhere ask for the usage text or the version line instead of a run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands.h"

namespace tilehaven::cli {

// A command line that cannot be run; the message names the offending option or value.
class UsageError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class CommandLine {
 public:
  using Apply = std::function<void(const std::string& value)>;

  // An option with a value; `placeholder` names the value in messages ("DIR", "N"). `apply` may
  // throw UsageError for a value it cannot take.
  CommandLine& Option(std::string name, std::string placeholder, Apply apply);
  // An option without a value ("--json").
  CommandLine& Flag(std::string name, std::function<void()> apply);
  // The words that are not options, one call each, in order.
  CommandLine& Operands(Apply apply);

  // Reads the words. Returns the exit code when the command ends here: 0 after printing the
  // usage (on --help) or the version line to standard output, 2 after printing a usage error
  // and the usage to standard error. None when the command should run.
  std::optional<int> Parse(const Command& command, const Arguments& words) const;

 private:
  struct Valued {
    std::string name;
    std::string placeholder;
    Apply apply;
    bool flag = false;
  };
  const Valued* Find(const std::string& name) const;
  // Throws UsageError.
  void Read(const Arguments& words) const;

  std::vector<Valued> options_;
  Apply operands_;
};

// Prints "tilehaven NAME: problem" and the command's usage to standard error; returns 2.
int ReportUsageError(const Command& command, const std::string& problem);

// "tilehaven 0.1.0 (commit 0123456789ab)"
std::string VersionLine();

// Option values. Each throws UsageError naming the option and the value.
// A whole number from `least` to `most`, digits only.
std::uint64_t WholeNumber(const std::string& option, const std::string& text, std::uint64_t least, std::uint64_t most);
// A finite decimal number above 0 and at most `most`.
double PositiveNumber(const std::string& option, const std::string& text, double most);

}  // namespace tilehaven::cli
