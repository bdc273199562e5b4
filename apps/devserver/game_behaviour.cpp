// Parsing of a game connection's query into its behaviour.
#include "game_behaviour.h"

#include <charconv>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>

namespace tilehaven::devserver {
namespace {

// Builds a GameBehaviour from the query of a game URL. ParseGameBehaviour starts from the defaults
// and runs, for each parameter, the setter that Setters holds under its name; the setter checks
// the value and stores it. An unknown name or bad value throws, so the caller gets a complete
// behaviour or none. Setters run in the order the query is iterated: a repeated single-valued
// parameter keeps the last value, while raw and text append.
template <class T>
T Number(const std::string& name, const std::string& value, T lowest, T highest) {
  T number{};
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // A value too large for T arrives here as an error instead of wrapping, so 70000 for a 16-bit T
  // is refused. The end check refuses trailing characters, as in "5ms".
  if (error != std::errc() || end != value.data() + value.size() || number < lowest || number > highest) {
    throw std::invalid_argument(name + "=" + value + ": expected a whole number from " + std::to_string(lowest) + " to " +
                                std::to_string(highest));
  }
  return number;
}

// Callers pass two digits at a time, which keeps the result within 0 to 255. The end check catches
// "4g", where parsing stops after the 4.
unsigned HexByte(const std::string& name, const std::string& digits) {
  unsigned byte = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), byte, 16);
  if (error != std::errc() || end != digits.data() + digits.size()) throw std::invalid_argument(name + ": \"" + digits + "\" is not hex");
  return byte;
}

using Setter = std::function<void(GameBehaviour&, const std::string& name, const std::string& value)>;

// The map is built on the first call and shared, unchanged, by later ones. A new parameter needs
// an entry here and a field in GameBehaviour.
const std::map<std::string, Setter>& Setters() {
  constexpr auto kMaxU32 = std::numeric_limits<std::uint32_t>::max();
  static const std::map<std::string, Setter> setters = {
      {"mode",
       [](GameBehaviour& b, const std::string& n, const std::string& v) {
         // Both flags are written for each mode because echo is on by default: "silent" is simply
         // neither, and "table" has to switch echo off.
         if (v != "echo" && v != "silent" && v != "table") throw std::invalid_argument(n + "=" + v + ": expected echo, silent or table");
         b.echo = v == "echo";
         b.table = v == "table";
       }},
      {"seed",
       [kMaxU32](GameBehaviour& b, const std::string& n, const std::string& v) { b.seed = Number<std::uint32_t>(n, v, 0, kMaxU32); }},
      {"heartbeat", [](GameBehaviour& b, const std::string& n,
                       const std::string& v) { b.heartbeatMilliseconds = Number<std::uint32_t>(n, v, 1, 3600000); }},
      {"raw",
       [](GameBehaviour& b, const std::string& n, const std::string& v) {
         if (v.size() % 2 != 0) throw std::invalid_argument(n + "=" + v + ": expected an even number of hex digits");
         std::string bytes;
         // "0bb8" becomes the two bytes 0x0b and 0xb8. An empty value passes as well and queues
         // one empty message.
         for (std::size_t i = 0; i < v.size(); i += 2) bytes.push_back(static_cast<char>(HexByte(n, v.substr(i, 2))));
         b.raw.push_back(std::move(bytes));
       }},
      {"text", [](GameBehaviour& b, const std::string&, const std::string& v) { b.texts.push_back(v); }},
      {"burst",
       [kMaxU32](GameBehaviour& b, const std::string& n, const std::string& v) { b.burst = Number<std::uint32_t>(n, v, 0, kMaxU32); }},
      {"opcode", [kMaxU32](GameBehaviour& b, const std::string& n,
                           const std::string& v) { b.burstOpcode = Number<std::uint32_t>(n, v, 0, kMaxU32); }},
      {"size",
       [](GameBehaviour& b, const std::string& n, const std::string& v) { b.burstSize = Number<std::size_t>(n, v, 0, 64 * 1024 * 1024); }},
      {"blast", [](GameBehaviour& b, const std::string& n, const std::string& v) { b.blast = Number<int>(n, v, 0, 1) == 1; }},
      {"ack", [kMaxU32](GameBehaviour& b, const std::string& n, const std::string& v) { b.ack = Number<std::uint32_t>(n, v, 1, kMaxU32); }},
      {"fragment",
       [](GameBehaviour& b, const std::string& n, const std::string& v) { b.fragment = Number<std::size_t>(n, v, 1, 64 * 1024 * 1024); }},
      {"close",
       [](GameBehaviour& b, const std::string& n, const std::string& v) { b.closeCode = Number<std::uint16_t>(n, v, 1000, 4999); }},
      {"reason",
       [](GameBehaviour& b, const std::string& n, const std::string& v) {
         // A WebSocket control frame carries at most 125 payload bytes, and the close code takes
         // two of them.
         if (v.size() > 123) throw std::invalid_argument(n + ": a close reason has at most 123 bytes");
         b.closeReason = v;
       }},
      {"drop", [](GameBehaviour& b, const std::string& n, const std::string& v) { b.drop = Number<int>(n, v, 0, 1) == 1; }},
      {"after",
       [kMaxU32](GameBehaviour& b, const std::string& n, const std::string& v) { b.after = Number<std::uint32_t>(n, v, 0, kMaxU32); }},
      {"deflate", [](GameBehaviour& b, const std::string& n, const std::string& v) { b.deflate = Number<int>(n, v, 0, 1) == 1; }},
  };
  return setters;
}

}  // namespace

GameBehaviour ParseGameBehaviour(const QueryParameters& query) {
  GameBehaviour behaviour;
  for (const auto& [name, value] : query) {
    auto setter = Setters().find(name);
    if (setter == Setters().end()) throw std::invalid_argument("unknown game parameter \"" + name + "\"");
    setter->second(behaviour, name, value);
  }
  // Checked after the loop so that the order of the two parameters does not matter; drop=0 beside
  // a close code is accepted.
  if (behaviour.closeCode && behaviour.drop) throw std::invalid_argument("close and drop exclude each other");
  return behaviour;
}

}  // namespace tilehaven::devserver
