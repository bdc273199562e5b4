// The UI screen size setting.
#include "platform/services/screen.h"

#include <stdexcept>
#include <string>

#include "platform/process_reset.h"

namespace tilehaven {
namespace {

// Holds the UI screen size in one static value that SetSize replaces after checking it and a reset
// returns to the defaults.
struct ScreenSize {
  int width = Screen::kDefaultWidth;
  int height = Screen::kDefaultHeight;
};

ScreenSize& Size() {
  static ScreenSize size;
  // The static makes the registration happen once, on first access. The lambda calls Size()
  // itself, so it must not run before this initialisation has finished.
  static const bool registered = (RegisterProcessReset([] { Size() = ScreenSize{}; }), true);
  (void)registered;
  return size;
}

}  // namespace

int Screen::width() { return Size().width; }
int Screen::height() { return Size().height; }

void Screen::SetSize(int width, int height) {
  if (width < 1 || height < 1) {
    throw std::invalid_argument("screen size must be at least 1x1, got " + std::to_string(width) + "x" + std::to_string(height));
  }
  Size() = ScreenSize{width, height};
}

void Screen::Reset() { Size() = ScreenSize{}; }

}  // namespace tilehaven
