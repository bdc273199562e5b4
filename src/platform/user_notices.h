// Notices for the person running the shell: one line each on standard error, beside the logs.
//
// A notice says what went wrong on this machine and what to do about it (a setting that cannot
// be saved, an address to open by hand, the real cause behind a start-up error panel). Each
// distinct line is written once. While a terminal presenter holds the screen, a line written to
// standard error would garble the screen and vanish with it: notices are then held back (the
// presenter shows the latest in its status line) and written once the terminal is given back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tilehaven {

class UserNotices {
 public:
  // Writes the line (after the prefix) unless the same line was posted before; it becomes the
  // latest notice either way.
  static void Post(std::string_view line);

  // The latest notice and its number (0 when none yet; each Post counts up).
  static const std::string& latest();
  static std::uint64_t latestNumber();

  // Put before every line written, e.g. "tilehaven run: ".
  static void SetPrefix(std::string prefix);

  // While held, lines wait; Release writes the waiting ones in order. For the terminal session.
  static void Hold();
  static void Release();

  // Forgets everything; part of the platform's process reset.
  static void Reset();
};

}  // namespace tilehaven
