// Native calls from the command line and the control input.
#include "native_calls.h"

#include <algorithm>
#include <stdexcept>

#include "native_bridge/NativeCallListenner.h"
#include "platform/services/android_bridge.h"

namespace tilehaven::cli {
namespace {

using OrvoGameLuaFramework::NativeCallListenner;

// Turns user text into calls on the "Game" object. Both the parser and the sender pass the name
// through CheckNativeName, so a misspelt one throws before anything is sent.
bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string ReceiverList() {
  std::string list;
  for (const char* name : NativeCallListenner::kReceiverNames) list += (list.empty() ? "" : ", ") + std::string(name);
  return list;
}

}  // namespace

void CheckNativeName(const std::string& name) {
  for (const char* receiver : NativeCallListenner::kReceiverNames) {
    if (name == receiver) return;
  }
  throw std::invalid_argument("\"" + name + "\" is not a native callback; the receivers are " + ReceiverList());
}

NativeCall ParseNativeCall(const std::string& text) {
  // The first "=" splits, so later ones stay in the parameter.
  std::size_t equals = text.find('=');
  if (equals == std::string::npos) throw std::invalid_argument("--native takes NAME=PARAM[@FRAME], not \"" + text + "\"");
  NativeCall call;
  call.name = text.substr(0, equals);
  call.param = text.substr(equals + 1);
  CheckNativeName(call.name);
  // The last "@" counts, and only with digits after it: "a@b@3" gives "a@b" in frame 3, while
  // "a@b" and "a@" stay whole.
  std::size_t at = call.param.rfind('@');
  if (at != std::string::npos && AllDigits(call.param.substr(at + 1))) {
    std::string frame = call.param.substr(at + 1);
    // Any number of 18 digits fits in 64 bits, so the length test, which comes first, keeps stoull
    // from throwing out_of_range.
    if (frame.size() > 18 || std::stoull(frame) == 0) {
      throw std::invalid_argument("--native: the frame must be a whole number above 0, not \"" + frame + "\"");
    }
    call.frame = std::stoull(frame);
    call.param.resize(at);
  }
  return call;
}

void SendNativeCall(const std::string& name, const std::string& param) {
  CheckNativeName(name);
  AndroidBridge::SendMessage("Game", name, param);
}

}  // namespace tilehaven::cli
