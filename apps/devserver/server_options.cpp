// Parsing of the command line; "--name value" and "--name=value" are both accepted.
#include "server_options.h"

#include <functional>
#include <map>
#include <system_error>

namespace tilehaven::devserver {
namespace {

using Setter = std::function<void(ServerOptions&, const std::string&)>;

// Turns the argument list into a ServerOptions by looking each option name up in a table of
// setters that store or parse one value. The parse loop settles name and value first and then
// calls the setter, so both spellings share one path, and a std::invalid_argument from a setter
// becomes an OptionError that names the option. The file checks run once, after the loop, so a
// malformed option anywhere on the line is reported before a missing file. The usage text is
// separate from the table, so a new option has to be added to both.
void RequireFile(const std::string& option, const std::filesystem::path& file) {
  std::error_code error;
  // The error_code overload returns false instead of throwing, so a missing file, a directory and
  // an unreachable path all end in the same OptionError.
  if (!std::filesystem::is_regular_file(file, error)) {
    throw OptionError(option + " " + file.string() + ": no such file");
  }
}

Setter FaultSetter(FaultKind kind) {
  // The kind is captured by value because the setter stays in the static table after this call has
  // returned.
  return [kind](ServerOptions& options, const std::string& value) { options.faults.push_back(ParseFaultRule(kind, value)); };
}

const std::map<std::string, Setter>& Setters() {
  // Built on the first call and shared afterwards. A setter that assigns keeps the last value of a
  // repeated option, while the fault and --tls-host setters append. --help and --game are not here
  // because they take no value.
  static const std::map<std::string, Setter> setters = {
      {"--root", [](ServerOptions& o, const std::string& v) { o.root = v; }},
      {"--listen", [](ServerOptions& o, const std::string& v) { o.listen = ParseListenAddress(v); }},
      {"--check-version", [](ServerOptions& o, const std::string& v) { o.check_version = v; }},
      {"--request-log", [](ServerOptions& o, const std::string& v) { o.request_log = v; }},
      {"--status", FaultSetter(FaultKind::Status)},
      {"--body", FaultSetter(FaultKind::Body)},
      {"--drop-after", FaultSetter(FaultKind::DropAfter)},
      {"--flip-byte", FaultSetter(FaultKind::FlipByte)},
      {"--delay", FaultSetter(FaultKind::Delay)},
      {"--trickle", FaultSetter(FaultKind::Trickle)},
      {"--range-from", FaultSetter(FaultKind::RangeFrom)},
      {"--tls", [](ServerOptions& o, const std::string& v) { o.tls_ca_file = v; }},
      {"--tls-host", [](ServerOptions& o, const std::string& v) { o.tls_hosts.push_back(v); }},
  };
  return setters;
}

// Covers files that must already exist because they are read; --request-log and --tls name files
// that the server writes.
void CheckFiles(const ServerOptions& options) {
  if (options.check_version) RequireFile("--check-version", *options.check_version);
  for (const FaultRule& rule : options.faults) {
    if (rule.kind == FaultKind::Body) RequireFile("--body", rule.file);
  }
}

}  // namespace

ServerOptions ParseServerOptions(const std::vector<std::string>& arguments) {
  ServerOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    // Parsing goes on after --help, so a later unknown option still throws.
    if (name == "--help" || name == "-h") {
      options.help = true;
      continue;
    }
    if (name == "--game") {
      options.game = true;
      continue;
    }
    std::optional<std::string> value;
    // Only the first '=' splits, so a value may contain more of them: "--status=/a=503" gives the
    // name "--status" and the value "/a=503". The value is cut out before name is shortened, since
    // both come from the same string.
    if (std::size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    auto setter = Setters().find(name);
    if (setter == Setters().end()) throw OptionError("unknown option " + name);
    if (!value) {
      if (i + 1 == arguments.size()) throw OptionError(name + " needs a value");
      // The increment consumes the value, so the loop does not read it as an option of its own.
      value = arguments[++i];
    }
    try {
      setter->second(options, *value);
    } catch (const std::invalid_argument& error) {
      throw OptionError(name + ": " + error.what());
    }
  }
  CheckFiles(options);
  return options;
}

const char* UsageText() {
  return R"(usage: tilehaven-devserver [options]

A local download and account server for tilehaven's development and tests.

  --root DIR               serve DIR read-only (GET, HEAD, byte ranges)
  --listen HOST:PORT       loopback address to listen on (default 127.0.0.1:0, a free port)
  --check-version FILE     answer POST .../auth/check_version with FILE (application/json)
  --request-log FILE       append one JSON line per request received (method, path, headers, body)
  --game                   take WebSocket upgrades (any path) as game connections; the query
                           chooses what each one does (docs/devserver.md)
  --tls CA_FILE            listen with TLS and serve game connections only (wss://); the
                           certificate is made at start-up, its CA written to CA_FILE
  --tls-host NAME          a name or IP address the certificate is valid for (repeatable;
                           default 127.0.0.1, ::1 and localhost)

Fault injection (repeatable; ",TIMES" limits a rule to its first TIMES uses):
  --status PATH=CODE[,TIMES]      answer PATH with status CODE (200-599)
  --body PATH=FILE[,TIMES]        answer PATH with the bytes of FILE
  --drop-after PATH=N[,TIMES]     close the connection after N body bytes of PATH
  --flip-byte PATH=K[,TIMES]      send the byte at offset K of PATH's content inverted
  --delay [PATH=]MS[,TIMES]       hold responses (of PATH, or all) back for MS milliseconds
  --trickle PATH=MS[,TIMES]       send PATH's body one byte at a time, MS ms before each
  --range-from PATH=K[,TIMES]     answer a range request for PATH with the part from offset K

The first line on standard output is "listening on http://HOST:PORT" (https with --tls). The server stops with exit
code 0 on SIGTERM or SIGINT, and when its standard input (a pipe or socket) is closed.
)";
}

}  // namespace tilehaven::devserver
