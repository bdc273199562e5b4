// Parsing of "tilehaven-pack build ..." and "tilehaven-pack keygen ..." options.
#include "pack_options.h"

#include <charconv>
#include <map>
#include <set>

#include "pack_errors.h"

namespace tilehaven::pack {

// main prints this to stdout for a help request and to stderr after a command-line error. The
// option names are spelled out again in ParseBuild and ParseKeygen, so a new option has to be
// added in both places.
const char* const kUsage =
    "usage: tilehaven-pack build --src DIR --project NAME --version V --platform NAME --out DIR\n"
    "                            [--suffix .ab] [--zip] [--builtin DIR] [--sign KEYFILE] [--sequence N]\n"
    "       tilehaven-pack keygen --out DIR\n"
    "       tilehaven-pack --help\n"
    "\n"
    "build: builds a resource project from a source folder (one sub-folder per bundle, optional\n"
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
    "  --sign KEYFILE   sign the description with this Ed25519 private key (PEM): writes\n"
    "                   project_build_info.json.sig beside every project_build_info.json\n"
    "  --sequence N     the description's sequence number (a whole number from 1), which a signed\n"
    "                   app requires to grow from build to build; default: one more than the\n"
    "                   highest of the project's builds for this platform already in --out, else 1\n"
    "\n"
    "keygen: writes a new Ed25519 key pair into DIR: resource_signing_key.pem (private, mode 0600)\n"
    "and resource_signing_key.pub (public), and prints the app.json line with the public key.\n"
    "It never replaces an existing key.\n"
    "\n"
    "Exit codes: 0 done, 1 could not write the output, 2 bad command line or bad input.\n";

namespace {

// Goes by emptiness alone, so an option left out and one given as "--src=" are refused alike.
// `option` is only text for the message, which lets ParseBuild pass a longer phrase for --sign.
void Require(const std::string& value, const char* option) {
  if (value.empty()) throw InputError(std::string("missing ") + option);
}

std::int64_t ParseSequence(const std::string& text) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so "12x" parses as 12 and is
  // refused only because `end` falls short of the text's end. Overflow sets `error`, and "0" or
  // "-3" fail the last test.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1) {
    throw InputError("--sequence needs a whole number from 1, found \"" + text.substr(0, 200) + "\"");
  }
  return value;
}

// `help` tells the caller to stop without checking required options. `given` separates an option
// that was left out from one with an empty value, which the target strings alone cannot show.
struct ParsedOptions {
  bool help = false;
  std::set<std::string> given;  // the valued options that appeared
};

// Fills the valued options and flags, up to a request for help.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments, const std::map<std::string, std::string*>& valued,
                           const std::map<std::string, bool*>& flags) {
  ParsedOptions parsed;
  // Starts at 1 because arguments[0] is the command word.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::string option = arguments[i];
    std::optional<std::string> inlineValue;
    // "--suffix=.ab" splits into the option "--suffix" and the value ".ab". Only the first '='
    // counts, so a value may hold more of them. The value is copied out before resize cuts it off.
    if (std::size_t equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
      inlineValue = option.substr(equals + 1);
      option.resize(equals);
    }
    // Help ends parsing at once: whatever follows is not looked at, though a mistake before it has
    // already thrown.
    if (option == "--help" || option == "-h") {
      parsed.help = true;
      return parsed;
    }
    // A flag takes no value, so "--zip=1" is not matched here and ends as an unknown option below.
    if (auto flag = flags.find(option); flag != flags.end() && !inlineValue) {
      *flag->second = true;
      continue;
    }
    auto found = valued.find(option);
    if (found == valued.end()) throw InputError("unknown option \"" + arguments[i] + "\"");
    if (inlineValue) {
      *found->second = *inlineValue;
    } else {
      // The next argument is taken whatever it looks like, so a value may begin with dashes.
      // Moving `i` on keeps it from being read as an option; a repeated option overwrites the
      // earlier value.
      if (i + 1 >= arguments.size()) throw InputError(option + " needs a value");
      *found->second = arguments[++i];
    }
    parsed.given.insert(option);
  }
  return parsed;
}

// Paths and the sequence go through local strings because the table holds std::string pointers.
// `line.command` is set last: after --help it still says Help, even if some build fields are
// already filled.
void ParseBuild(const std::vector<std::string>& arguments, CommandLine& line) {
  BuildOptions& build = line.build;
  std::string source, out, builtin, signingKey, sequence;
  const std::map<std::string, std::string*> valued{
      {"--src", &source},       {"--project", &build.project}, {"--version", &build.version}, {"--platform", &build.platform},
      {"--out", &out},          {"--suffix", &build.suffix},   {"--builtin", &builtin},       {"--sign", &signingKey},
      {"--sequence", &sequence}};
  ParsedOptions parsed = ParseOptions(arguments, valued, {{"--zip", &build.zip}});
  if (parsed.help) return;
  Require(source, "--src");
  Require(build.project, "--project");
  Require(build.version, "--version");
  Require(build.platform, "--platform");
  Require(out, "--out");
  build.source = source;
  build.out = out;
  // An empty --builtin counts as not given, unlike an empty --sign or --sequence.
  if (!builtin.empty()) build.builtin = builtin;
  // An empty key path (an unset shell variable) must not quietly give an unsigned build.
  if (parsed.given.count("--sign")) {
    Require(signingKey, "key file after --sign");
    build.signingKey = signingKey;
  }
  // Tests for the option and not for an empty string, so "--sequence=" reaches ParseSequence and
  // is refused instead of falling back to the default.
  if (parsed.given.count("--sequence")) build.sequence = ParseSequence(sequence);
  line.command = Command::Build;
}

// As in ParseBuild, a help request returns with the command still at Help and without asking for
// --out.
void ParseKeygen(const std::vector<std::string>& arguments, CommandLine& line) {
  std::string out;
  if (ParseOptions(arguments, {{"--out", &out}}, {}).help) return;
  Require(out, "--out");
  line.keygen.out = out;
  line.command = Command::Keygen;
}

}  // namespace

// A new CommandLine starts with Command::Help, so returning it untouched is how help is requested.
// No arguments at all is an error instead, which main answers with the usage text and exit code 2.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  if (arguments.empty()) throw InputError("missing command");
  const std::string& command = arguments[0];
  if (command == "--help" || command == "-h" || command == "help") return line;
  if (command == "build") {
    ParseBuild(arguments, line);
  } else if (command == "keygen") {
    ParseKeygen(arguments, line);
  } else {
    throw InputError("unknown command \"" + command + "\"");
  }
  return line;
}

}  // namespace tilehaven::pack
