// tilehaven: the shell's command line.
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "command_line.h"
#include "commands.h"

namespace {

// Dispatches the first argument to a subcommand. The usage text and the lookup in main walk the
// same Commands() table, so a new entry there is both listed and runnable. Usage goes to standard
// output when asked for and to standard error after a mistake.
void PrintUsage(std::ostream& out) {
  out << "usage: tilehaven COMMAND [OPTIONS]\n\ncommands:\n";
  for (const auto& command : tilehaven::cli::Commands()) {
    out << "  " << command.synopsis << "\n      " << command.summary << "\n";
  }
  out << "\ntilehaven COMMAND --help describes a command's options; tilehaven --version names this build.\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(std::cerr);
    return tilehaven::cli::kExitUsage;
  }
  std::string name = argv[1];
  if (name == "--help" || name == "-h") {
    PrintUsage(std::cout);
    return 0;
  }
  if (name == "--version") {
    std::cout << tilehaven::cli::VersionLine() << "\n";
    return 0;
  }
  // argc is at least 2 here, so the range is valid; with no options it is empty.
  tilehaven::cli::Arguments arguments(argv + 2, argv + argc);
  for (const auto& command : tilehaven::cli::Commands()) {
    if (name != command.name) continue;
    try {
      return command.run(command, arguments);
    } catch (const std::exception& error) {
      // A command reports failure by throwing: the message is printed after the command's name and
      // the exit code becomes kExitFailure.
      std::cerr << "tilehaven " << command.name << ": " << error.what() << "\n";
      return tilehaven::cli::kExitFailure;
    }
  }
  std::cerr << "tilehaven: unknown command '" << name << "'\n\n";
  PrintUsage(std::cerr);
  return tilehaven::cli::kExitUsage;
}
