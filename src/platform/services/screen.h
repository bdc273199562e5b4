// The screen the UI is laid out for: its size comes from the app's build settings.
//
// There is no real display; root canvases take this size, so layouts, hit tests and the terminal
// presenter agree on one coordinate space (origin at the bottom left, y upwards, in pixels).
#pragma once

namespace tilehaven {

class Screen {
 public:
  static constexpr int kDefaultWidth = 1280;
  static constexpr int kDefaultHeight = 720;

  static int width();
  static int height();
  // Misuse (a size below 1) throws std::invalid_argument naming the size.
  static void SetSize(int width, int height);
  // Back to 1280x720; part of the platform's process reset.
  static void Reset();
};

}  // namespace tilehaven
