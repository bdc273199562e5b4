// Input state: for each key or button, the frame it went down in and the frame it went up in.
#include "platform/services/input.h"

#include <unordered_map>

#include "platform/engine.h"

namespace tilehaven {
namespace {

// Turns key and button events into per-frame answers by comparing stored frame numbers with the
// engine's frame count. Events go through Press and Release, which stamp the frame after the
// current one; polling goes through Find and Held and changes nothing. Keyboard keys and pointer
// buttons share one map, keyed by key number, so both follow the same rules. Typed text and the
// pointer position sit beside that map in a single static object.
struct KeyState {
  std::uint64_t downFrame = 0;  // the frame whose updates see the press (0: never)
  std::uint64_t upFrame = 0;
  bool held = false;
};

struct InputState {
  std::unordered_map<int, KeyState> keys;
  std::string typed;
  std::uint64_t typedFrame = 0;
  Vector2 pointer{};
};

InputState& State() {
  static InputState state;
  return state;
}

// Without an engine the frame is 0, so input arriving then is stamped for frame 1.
std::uint64_t CurrentFrame() { return Engine::exists() ? Engine::Current().time().frameCount : 0; }
// Input arriving now counts for the next frame.
std::uint64_t FrameOfArrival() { return CurrentFrame() + 1; }

// The pointer survives later insertions, since an unordered_map does not move its elements, but
// not a Reset.
const KeyState* Find(int code) {
  auto at = State().keys.find(code);
  return at == State().keys.end() ? nullptr : &at->second;
}

void Press(int code) {
  KeyState& key = State().keys[code];
  // A repeated press of a held key keeps the first downFrame, so key repeat does not report "down"
  // again.
  if (!key.held) key.downFrame = FrameOfArrival();
  key.held = true;
}

// If press and release both arrive in frame 7, downFrame is 8 and upFrame 9: held in 8, up in 9.
// If the press came in an earlier frame, upFrame is 8. A release without a press changes no frame
// numbers.
void Release(int code) {
  KeyState& key = State().keys[code];
  if (!key.held) return;
  key.held = false;
  // A key released in the frame it went down in stays held for that frame.
  key.upFrame = key.downFrame == FrameOfArrival() ? FrameOfArrival() + 1 : FrameOfArrival();
}

bool Held(int code) {
  const KeyState* key = Find(code);
  // A press stamped for the next frame does not count yet.
  if (key == nullptr || key->downFrame == 0 || key->downFrame > CurrentFrame()) return false;
  // A released key still counts as held until the frame in upFrame begins.
  return key->held || key->upFrame > CurrentFrame();
}

// Button 1 becomes 324, which is KeyCode::Mouse1.
int MouseCode(int button) { return static_cast<int>(KeyCode::Mouse0) + button; }

}  // namespace

bool Input::GetKey(KeyCode key) { return Held(static_cast<int>(key)); }
bool Input::GetKeyDown(KeyCode key) {
  const KeyState* state = Find(static_cast<int>(key));
  return state != nullptr && state->downFrame == CurrentFrame();
}
bool Input::GetKeyUp(KeyCode key) {
  const KeyState* state = Find(static_cast<int>(key));
  return state != nullptr && state->upFrame == CurrentFrame();
}

bool Input::anyKey() {
  for (const auto& [code, key] : State().keys) {
    if (Held(code)) return true;
  }
  return false;
}
bool Input::anyKeyDown() {
  for (const auto& [code, key] : State().keys) {
    if (key.downFrame == CurrentFrame()) return true;
  }
  return false;
}

std::string Input::inputString() { return State().typedFrame == CurrentFrame() ? State().typed : std::string(); }

bool Input::GetMouseButton(int button) { return Held(MouseCode(button)); }
bool Input::GetMouseButtonDown(int button) { return GetKeyDown(static_cast<KeyCode>(MouseCode(button))); }
bool Input::GetMouseButtonUp(int button) { return GetKeyUp(static_cast<KeyCode>(MouseCode(button))); }
Vector2 Input::mousePosition() { return State().pointer; }

void Input::KeyPressed(KeyCode key) { Press(static_cast<int>(key)); }
void Input::KeyReleased(KeyCode key) { Release(static_cast<int>(key)); }

void Input::KeyTyped(KeyCode key, std::string_view text) {
  // With KeyCode::None only the text is recorded, as for a character that has no key number.
  if (key != KeyCode::None) {
    Press(static_cast<int>(key));
    Release(static_cast<int>(key));
  }
  InputState& state = State();
  // The first text for a new frame drops the old text, later text is appended: "a" and "b" both
  // arriving in frame 7 read as "ab" in frame 8.
  if (state.typedFrame != FrameOfArrival()) state.typed.clear();
  state.typedFrame = FrameOfArrival();
  state.typed += text;
}

void Input::PointerButton(int button, bool down, Vector2 position) {
  State().pointer = position;
  if (down)
    Press(MouseCode(button));
  else
    Release(MouseCode(button));
}

void Input::PointerMoved(Vector2 position) { State().pointer = position; }

KeyCode Input::KeyOfCharacter(char character) {
  // Unsigned, so that bytes from 0x80 up compare as positive numbers and end at None.
  auto c = static_cast<unsigned char>(character);
  // 'Q' (81) becomes 'q' (113), the value of KeyCode::Q.
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ') return static_cast<KeyCode>(c);
  switch (c) {
    case '\r':
    case '\n': return KeyCode::Return;
    case 0x1b: return KeyCode::Escape;
    case '\t': return KeyCode::Tab;
    case 0x08: return KeyCode::Backspace;
    case 0x7f: return KeyCode::Backspace;  // what terminals send for the backspace key
    default: return KeyCode::None;
  }
}

void Input::Reset() { State() = InputState{}; }

}  // namespace tilehaven
