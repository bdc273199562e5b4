// tilehaven: the shell's command line.
#include <cstring>
#include <exception>
#include <iostream>

#include "commands.h"

namespace {

void PrintUsage(std::ostream& out) {
  out << "usage: tilehaven COMMAND [OPTIONS]\n\ncommands:\n";
  for (const auto& command : tilehaven::cli::Commands()) {
    out << "  " << command.usage << "\n      " << command.summary << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintUsage(argc < 2 ? std::cerr : std::cout);
    return argc < 2 ? tilehaven::cli::kExitUsage : 0;
  }
  tilehaven::cli::Arguments arguments(argv + 2, argv + argc);
  for (const auto& command : tilehaven::cli::Commands()) {
    if (std::strcmp(argv[1], command.name) != 0) continue;
    try {
      return command.run(arguments);
    } catch (const std::exception& error) {
      std::cerr << "tilehaven " << command.name << ": " << error.what() << "\n";
      return tilehaven::cli::kExitFailure;
    }
  }
  std::cerr << "tilehaven: unknown command '" << argv[1] << "'\n\n";
  PrintUsage(std::cerr);
  return tilehaven::cli::kExitUsage;
}
