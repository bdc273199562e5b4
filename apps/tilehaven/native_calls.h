// Calls from the Android side, made from outside: `--native NAME=PARAM[@FRAME]` and the
// control input's `native NAME PARAM`.
//
// A call goes to the scene object "Game" through the Android bridge, as the phone's SDKs make
// it; NAME must be one of the eight receivers of NativeCallListenner (a misspelt name is an
// error here rather than a warning nobody reads).
#pragma once

#include <cstdint>
#include <string>

namespace tilehaven::cli {

struct NativeCall {
  std::string name;
  std::string param;
  std::uint64_t frame = 1;  // sent in this frame, delivered at the start of the next one
};

// "NAME=PARAM" or "NAME=PARAM@FRAME" (FRAME a whole number above 0). PARAM may be empty and may
// hold "=" and "@"; a PARAM that itself ends in "@digits" needs an explicit "@FRAME" after it.
// Throws std::invalid_argument with the message for the user.
NativeCall ParseNativeCall(const std::string& text);

// Throws std::invalid_argument for a name that is not a receiver.
void CheckNativeName(const std::string& name);
// AndroidBridge::SendMessage("Game", name, param) after CheckNativeName.
void SendNativeCall(const std::string& name, const std::string& param);

}  // namespace tilehaven::cli
