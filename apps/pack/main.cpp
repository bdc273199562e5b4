// tilehaven-pack: builds resource projects into the download-server and built-in layouts.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "pack_errors.h"
#include "pack_options.h"
#include "project_output.h"
#include "project_plan.h"
#include "project_source.h"

namespace {

using namespace tilehaven::pack;

int Build(const BuildOptions& options) {
  ProjectSource source = ReadProjectSource(options.source);
  ProjectPlan plan = PlanProject(options, source);
  BuildSummary summary = WriteProject(options, plan);
  std::cout << "built " << options.project << " " << options.version << " for " << options.platform << ": "
            << summary.bundleCount << " bundles, " << summary.totalBytes << " bytes in "
            << (options.out / options.project / options.version / options.platform).string() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  CommandLine line;
  try {
    line = ParseCommandLine(arguments);
  } catch (const InputError& error) {
    std::cerr << "tilehaven-pack: " << error.what() << "\n\n" << kUsage;
    return 2;
  }
  if (line.help) {
    std::cout << kUsage;
    return 0;
  }
  try {
    return Build(line.build);
  } catch (const InputError& error) {
    std::cerr << "tilehaven-pack: bad input: " << error.what() << "\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "tilehaven-pack: failed: " << error.what() << "\n";
    return 1;
  }
}
