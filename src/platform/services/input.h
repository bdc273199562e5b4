// Keys and pointer buttons as scripts poll them each frame.
//
// Input arrives between frames or during one (the terminal presenter reads keys in the
// presentation pass; pointer presses come from the event system). Whatever arrives during frame
// N, or after it, counts for frame N + 1, the first frame whose updates can see it: there a key
// is "down", and it stays "held" until it is released. A terminal reports no releases, so a typed
// key is released at once: it is down and held in that one frame and "up" in the next.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/vector3.h"

namespace tilehaven {

// Key numbers as the engine host numbers them: printable keys by their lower-case ASCII code.
enum class KeyCode : int {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Escape = 27,
  Space = 32,
  Alpha0 = 48,
  Alpha1,
  Alpha2,
  Alpha3,
  Alpha4,
  Alpha5,
  Alpha6,
  Alpha7,
  Alpha8,
  Alpha9,
  A = 97,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Delete = 127,
  UpArrow = 273,
  DownArrow = 274,
  RightArrow = 275,
  LeftArrow = 276,
  Mouse0 = 323,
  Mouse1 = 324,
  Mouse2 = 325,
};

class Input {
 public:
  // Polling, as of the current frame.
  static bool GetKey(KeyCode key);
  static bool GetKeyDown(KeyCode key);
  static bool GetKeyUp(KeyCode key);
  static bool anyKey();
  static bool anyKeyDown();
  // The text typed for this frame (UTF-8), as typed keys gave it.
  static std::string inputString();
  // Pointer buttons 0 (left), 1 (right), 2 (middle); the pointer's last screen position.
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static Vector2 mousePosition();

  // ---- input sources ----
  static void KeyPressed(KeyCode key);
  static void KeyReleased(KeyCode key);
  // A key of a terminal: pressed and released; `text` is what it typed (may be empty).
  static void KeyTyped(KeyCode key, std::string_view text);
  static void PointerButton(int button, bool down, Vector2 position);
  static void PointerMoved(Vector2 position);

  // The key a terminal byte stands for (letters of either case, digits, Return, Escape, ...).
  static KeyCode KeyOfCharacter(char character);

  // Forgets everything; part of the platform's process reset.
  static void Reset();
};

}  // namespace tilehaven
