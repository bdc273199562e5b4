// Keys in, screens out: the terminal presenter's frame.
#include "platform/ui/tty_presenter.h"

#include "platform/debug/debug_console.h"
#include "platform/scene_object.h"
#include "platform/services/input.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/input_field.h"
#include "platform/ui/pointer.h"
#include "platform/user_notices.h"

namespace tilehaven {
namespace {

// The input field being typed into, among the controls on the screen.
InputField* FocusedField(const TtyFrame& frame) {
  for (const TtyKey& key : frame.keys) {
    SceneObject* object = key.object.get();
    InputField* field = object != nullptr && key.kind == ElementKind::InputField ? object->GetComponent<InputField>() : nullptr;
    if (field != nullptr && field->isFocused()) return field;
  }
  return nullptr;
}

// The final byte of a cursor key's escape sequence.
KeyCode ArrowKey(char final) {
  switch (final) {
    case 'A': return KeyCode::UpArrow;
    case 'B': return KeyCode::DownArrow;
    case 'C': return KeyCode::RightArrow;
    case 'D': return KeyCode::LeftArrow;
    default: return KeyCode::None;
  }
}

}  // namespace

TtyPresenter::TtyPresenter(Engine& engine, int inputFd, int outputFd, std::vector<std::string> presses)
    : UiPresenter(engine, PresenterKind::Tty, std::move(presses)), terminal_(inputFd, outputFd) {}

void TtyPresenter::BeforeSnapshot() {
  pending_ += terminal_.ReadAvailable();
  if (!pending_.empty()) pending_.erase(0, Type(pending_));
}

std::size_t TtyPresenter::Type(const std::string& bytes) {
  InputField* field = FocusedField(shown_);
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    unsigned char c = static_cast<unsigned char>(bytes[at]);
    if (c == 0x1b && at + 1 < bytes.size() && (bytes[at + 1] == '[' || bytes[at + 1] == 'O')) {
      // An escape sequence (arrow keys and the like): skipped up to its final byte, but F12.
      std::size_t start = at;
      at += 2;
      while (at < bytes.size() && !(bytes[at] >= 0x40 && bytes[at] <= 0x7e)) ++at;
      if (DebugConsole::enabled() && std::string_view(bytes).substr(start, at + 1 - start) == "\x1b[24~") {
        console_.Key({ConsoleKeyKind::Toggle, {}});
        return at + 1;
      }
      if (at < bytes.size()) Input::KeyTyped(ArrowKey(bytes[at]), {});
      continue;
    }
    if (DebugConsole::enabled() && (ConsoleTty::active() || (c == '~' && (field == nullptr || !field->isFocused())))) {
      at += TypeIntoConsole(bytes, at) - 1;
      continue;
    }
    // Scripts poll keys too; the bytes of one UTF-8 character add up in the typed text.
    Input::KeyTyped(Input::KeyOfCharacter(bytes[at]), c >= 0x20 && c != 0x7f ? std::string_view(bytes).substr(at, 1) : std::string_view());
    if (field != nullptr && field->isFocused()) {
      if (c == 0x1b) {
        field->DeactivateInputField();
      } else if (c == '\r' || c == '\n') {
        field->AppendText("\n");
      } else if (c == 0x7f || c == 0x08) {
        field->Backspace();
      } else if (c >= 0x20) {
        // One whole UTF-8 character at a time.
        std::size_t length = 1;
        while (at + length < bytes.size() && (static_cast<unsigned char>(bytes[at + length]) & 0xC0) == 0x80) ++length;
        field->AppendText(std::string_view(bytes).substr(at, length));
        at += length - 1;
      }
      continue;
    }
    // After a press the screen changes: the next key waits for the next frame's screen.
    if (PressKey(static_cast<char>(c))) return at + 1;
  }
  return bytes.size();
}

std::size_t TtyPresenter::TypeIntoConsole(const std::string& bytes, std::size_t at) {
  unsigned char c = static_cast<unsigned char>(bytes[at]);
  std::size_t length = 1;
  ConsoleKey key;
  if (c == '~' && !console_.typing()) {
    key.kind = ConsoleKeyKind::Toggle;
  } else if (c == 0x1b) {
    key.kind = ConsoleKeyKind::Escape;
  } else if (c == '\r' || c == '\n') {
    key.kind = ConsoleKeyKind::Enter;
  } else if (c == 0x7f || c == 0x08) {
    key.kind = ConsoleKeyKind::Backspace;
  } else if (c >= 0x20) {
    while (at + length < bytes.size() && (static_cast<unsigned char>(bytes[at + length]) & 0xC0) == 0x80) ++length;
    key.text = bytes.substr(at, length);
  } else {
    return length;
  }
  console_.Key(key);
  return length;
}

bool TtyPresenter::PressKey(char key) {
  for (const TtyKey& target : shown_.keys) {
    if (target.key != key) continue;
    SceneObject* object = target.object.get();
    if (object == nullptr || object->destroyed()) return false;
    if (target.kind == ElementKind::Dropdown) {
      if (auto* dropdown = object->GetComponent<Dropdown>(); dropdown != nullptr && !dropdown->options().empty()) {
        dropdown->SetValue((dropdown->value() + 1) % static_cast<int>(dropdown->options().size()));
      }
    } else {
      Pointer::Click(*object);
    }
    // The person has acted since the notice came: the status line goes back to its help.
    dismissedNotice_ = UserNotices::latestNumber();
    return true;
  }
  return false;
}

void TtyPresenter::Present(const UiSnapshot& snapshot) {
  auto [columns, rows] = terminal_.Size();
  if (ConsoleTty::active()) {
    // The console covers the screen; the UI is drawn in full again once it closes.
    TtyFrame console;
    console.rows = console_.Render(columns, rows);
    Draw(console, columns, rows);
    shown_ = std::move(console);
    showingConsole_ = true;
    return;
  }
  if (showingConsole_) {
    shownColumns_ = 0;
    showingConsole_ = false;
  }
  std::string_view notice = UserNotices::latestNumber() > dismissedNotice_ ? std::string_view(UserNotices::latest()) : std::string_view();
  TtyFrame frame = RenderTty(snapshot, columns, rows, notice);
  Draw(frame, columns, rows);
  shown_ = std::move(frame);
}

void TtyPresenter::Draw(const TtyFrame& frame, int columns, int rows) {
  bool full = columns != shownColumns_ || rows != shownRows_;
  std::string out = full ? "\x1b[2J" : "";
  for (std::size_t row = 0; row < frame.rows.size(); ++row) {
    if (!full && row < shown_.rows.size() && shown_.rows[row] == frame.rows[row]) continue;
    out += "\x1b[" + std::to_string(row + 1) + ";1H" + frame.rows[row] + "\x1b[K";
  }
  if (!out.empty()) terminal_.Write(out);
  shownColumns_ = columns;
  shownRows_ = rows;
}

}  // namespace tilehaven
