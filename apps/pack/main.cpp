// tilehaven-pack: builds resource projects into the download-server and built-in layouts.
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "keygen.h"
#include "pack_errors.h"
#include "pack_options.h"
#include "project_output.h"
#include "project_plan.h"
#include "project_source.h"

namespace {

using namespace tilehaven::pack;

// No --sign gives an empty result, which means an unsigned build. A key that cannot be read
// becomes an InputError, so main exits with 2 instead of quietly building unsigned.
std::optional<tilehaven::SigningKey> ReadSigningKey(const BuildOptions& options) {
  if (!options.signingKey) return std::nullopt;
  tilehaven::Result<tilehaven::SigningKey> key = tilehaven::SigningKey::ReadPemFile(*options.signingKey);
  if (!key) throw InputError("--sign: " + key.error());
  return std::move(key).value();
}

int Build(const BuildOptions& options) {
  // The key is read first, so a bad key file stops the run before the source is read or anything
  // is written.
  std::optional<tilehaven::SigningKey> signingKey = ReadSigningKey(options);
  ProjectSource source = ReadProjectSource(options.source);
  ProjectPlan plan = PlanProject(options, source);
  // PlanProject leaves this field unset, and WriteProject signs only when it is set, so it has to
  // be filled in between the two calls.
  plan.signingKey = std::move(signingKey);
  BuildSummary summary = WriteProject(options, plan);
  std::cout << "built " << options.project << " " << options.version << " for " << options.platform << ": " << summary.bundleCount
            << " bundles, " << summary.totalBytes << " bytes in "
            << (options.out / options.project / options.version / options.platform).string() << "\n"
            << "description sequence number " << plan.description.sequence << "\n";
  if (!summary.signedBy.empty()) std::cout << "signed with the key whose public key is " << summary.signedBy << "\n";
  return 0;
}

int Keygen(const KeygenOptions& options) {
  KeygenSummary summary = WriteKeyPair(options);
  std::cout << "wrote the private key " << summary.privateKeyFile.string() << " (keep it secret, never ship it)\n"
            << "wrote the public key " << summary.publicKeyFile.string() << "\n"
            << "app.json setting:\n"
            << "  \"resource_public_key\": \"" << summary.compactPublicKey << "\"\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  CommandLine line;
  // Command-line errors have their own try block because only they are followed by the usage text;
  // bad input found later prints just its message.
  try {
    line = ParseCommandLine(arguments);
  } catch (const InputError& error) {
    std::cerr << "tilehaven-pack: " << error.what() << "\n\n" << kUsage;
    return 2;
  }
  try {
    switch (line.command) {
      case Command::Help: std::cout << kUsage; return 0;
      case Command::Build: return Build(line.build);
      case Command::Keygen: return Keygen(line.keygen);
    }
  } catch (const InputError& error) {
    std::cerr << "tilehaven-pack: bad input: " << error.what() << "\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "tilehaven-pack: failed: " << error.what() << "\n";
    return 1;
  }
  // Reached only if `command` holds none of the enumerators above, as each case returns.
  return 1;
}
