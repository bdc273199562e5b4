// Parsing of "tilehaven-pack build ..." options.
#include "pack_options.h"

#include <map>

#include "pack_errors.h"

namespace tilehaven::pack {

const char* const kUsage =
    "usage: tilehaven-pack build --src DIR --project NAME --version V --platform NAME --out DIR\n"
    "                            [--suffix .ab] [--zip] [--builtin DIR]\n"
    "       tilehaven-pack --help\n"
    "\n"
    "Builds a resource project from a source folder (one sub-folder per bundle, optional\n"
    "project.json) into the download-server layout {out}/{project}/{version}/{platform}/ with\n"
    "{out}/versions/{project}/version.txt, and with --builtin also into {builtin}/{project}/{platform}/.\n"
    "\n"
    "  --src DIR        project source folder\n"
    "  --project NAME   project name (no '.', as it is part of every bundle id)\n"
    "  --version V      version text of this build\n"
    "  --platform NAME  platform directory name: Android, StandaloneLinux64, iOS, ...\n"
    "  --out DIR        root of the download-server layout\n"
    "  --suffix .ab     suffix of bundle file names (default: none)\n"
    "  --zip            also write the project archive {project}.zip\n"
    "  --builtin DIR    also write the project into this built-in data directory\n"
    "\n"
    "Exit codes: 0 built, 1 could not write the output, 2 bad command line or bad input.\n";

namespace {

void Require(const std::string& value, const char* option) {
  if (value.empty()) throw InputError(std::string("missing ") + option);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  if (arguments.empty()) throw InputError("missing command");
  if (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help") {
    line.help = true;
    return line;
  }
  if (arguments[0] != "build") throw InputError("unknown command \"" + arguments[0] + "\"");

  BuildOptions& build = line.build;
  std::string source, out, builtin;
  const std::map<std::string, std::string*> valued{{"--src", &source},         {"--project", &build.project},
                                                   {"--version", &build.version}, {"--platform", &build.platform},
                                                   {"--out", &out},             {"--suffix", &build.suffix},
                                                   {"--builtin", &builtin}};
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::string option = arguments[i];
    std::optional<std::string> inlineValue;
    if (std::size_t equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
      inlineValue = option.substr(equals + 1);
      option.resize(equals);
    }
    if (option == "--help" || option == "-h") {
      line.help = true;
      return line;
    }
    if (option == "--zip" && !inlineValue) {
      build.zip = true;
      continue;
    }
    auto found = valued.find(option);
    if (found == valued.end()) throw InputError("unknown option \"" + arguments[i] + "\"");
    if (inlineValue) {
      *found->second = *inlineValue;
    } else {
      if (i + 1 >= arguments.size()) throw InputError(option + " needs a value");
      *found->second = arguments[++i];
    }
  }
  Require(source, "--src");
  Require(build.project, "--project");
  Require(build.version, "--version");
  Require(build.platform, "--platform");
  Require(out, "--out");
  build.source = source;
  build.out = out;
  if (!builtin.empty()) build.builtin = builtin;
  return line;
}

}  // namespace tilehaven::pack
