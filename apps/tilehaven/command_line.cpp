// Option parsing, usage texts, the version line and option values of the tilehaven commands.
#include "command_line.h"

#include <build_version.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <iostream>

namespace tilehaven::cli {
namespace {

// Turns a command's words into calls on the callbacks it registered. A command declares its
// options, flags and operands, then calls Parse, which answers help and version itself, hands the
// words to Read and turns a UsageError into a message and an exit code. Read applies each word as
// it reaches it, so the callbacks of earlier words have already run when a later one fails.
// WholeNumber and PositiveNumber throw the same UsageError, so a callback can use them directly.
bool IsHelp(const std::string& word) { return word == "--help" || word == "-h"; }

// Whether a word stands for an option rather than a value: "-5" and "-" are values.
bool LooksLikeOption(const std::string& word) {
  if (word.size() < 2 || word[0] != '-') return false;
  // A second dash makes "--5" an option, while the point makes "-.5" a value. The cast matters
  // because isdigit is undefined for a negative char.
  return word[1] == '-' || !(std::isdigit(static_cast<unsigned char>(word[1])) || word[1] == '.');
}

void PrintUsage(const Command& command, std::ostream& out) { out << "usage: tilehaven " << command.synopsis << "\n"; }

}  // namespace

CommandLine& CommandLine::Option(std::string name, std::string placeholder, Apply apply) {
  options_.push_back({std::move(name), std::move(placeholder), std::move(apply)});
  return *this;
}

CommandLine& CommandLine::Operands(Apply apply) {
  operands_ = std::move(apply);
  return *this;
}

CommandLine& CommandLine::Flag(std::string name, std::function<void()> apply) {
  // A flag is stored as an option whose wrapper drops the value, so that Find and Read need only
  // one list.
  options_.push_back({std::move(name), {}, [apply = std::move(apply)](const std::string&) { apply(); }, true});
  return *this;
}

const CommandLine::Valued* CommandLine::Find(const std::string& name) const {
  for (const Valued& option : options_) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

void CommandLine::Read(const Arguments& words) const {
  for (std::size_t at = 0; at < words.size(); ++at) {
    const std::string& word = words[at];
    if (!LooksLikeOption(word)) {
      if (!operands_) throw UsageError("unexpected argument \"" + word + "\"");
      operands_(word);
      continue;
    }
    std::size_t equals = word.find('=');
    // Without an equals sign, equals is npos and the whole word becomes the name.
    std::string name = word.substr(0, equals);
    const Valued* option = Find(name);
    if (option == nullptr) throw UsageError("unknown option " + name);
    if (option->flag) {
      if (equals != std::string::npos) throw UsageError(name + " takes no value");
      option->apply({});
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = word.substr(equals + 1);
    } else if (at + 1 < words.size() && !LooksLikeOption(words[at + 1])) {
      // Advancing here consumes the value: in "--fps 30" the 30 would otherwise be read again as
      // an operand.
      value = words[++at];
    } else {
      throw UsageError(name + " needs a value (" + option->placeholder + ")");
    }
    // Catches both "--fps=" and an empty next word, which does not look like an option.
    if (value.empty()) throw UsageError(name + " needs a value (" + option->placeholder + "), not an empty one");
    option->apply(value);
  }
}

std::optional<int> CommandLine::Parse(const Command& command, const Arguments& words) const {
  // Help and version win over everything else on the line, so that they always work.
  for (const std::string& word : words) {
    if (IsHelp(word)) {
      PrintUsage(command, std::cout);
      std::cout << "\n" << command.summary << "\n\noptions:\n" << command.options;
      return 0;
    }
    if (word == "--version") {
      std::cout << VersionLine() << "\n";
      return 0;
    }
  }
  try {
    Read(words);
  } catch (const UsageError& error) {
    // Only a UsageError ends up here; an exception of another type from a callback passes through
    // to the caller.
    return ReportUsageError(command, error.what());
  }
  return std::nullopt;
}

int ReportUsageError(const Command& command, const std::string& problem) {
  std::cerr << "tilehaven " << command.name << ": " << problem << "\n";
  PrintUsage(command, std::cerr);
  std::cerr << "(tilehaven " << command.name << " --help describes the options)\n";
  return kExitUsage;
}

std::string VersionLine() { return std::string("tilehaven ") + build::kVersion + " (commit " + build::kCommit + ")"; }

std::uint64_t WholeNumber(const std::string& option, const std::string& text, std::uint64_t least, std::uint64_t most) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "30x" reads as 30 and is refused
  // because end falls short. Reading into an unsigned type also rejects a minus sign.
  if (error != std::errc() || end != text.data() + text.size() || value < least || value > most) {
    throw UsageError(option + " needs a whole number from " + std::to_string(least) + " to " + std::to_string(most) + ", not \"" + text +
                     "\"");
  }
  return value;
}

double PositiveNumber(const std::string& option, const std::string& text, double most) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "nan" and "inf"; neither is a length of time.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0 || value > most) {
    throw UsageError(option + " needs a number above 0 and at most " + std::to_string(static_cast<long long>(most)) + ", not \"" + text +
                     "\"");
  }
  return value;
}

}  // namespace tilehaven::cli
