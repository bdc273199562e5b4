// The control input: a non-blocking line reader polled by the frame, and its commands.
#include "control_input.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "native_calls.h"
#include "platform/debug/debug_console.h"
#include "platform/engine.h"
#include "platform/io_pump.h"
#include "platform/services/application.h"

namespace tilehaven::cli {
namespace {

// The first word of `rest`, which then holds what follows it (leading spaces removed).
std::string Word(std::string& rest) {
  // For empty or all-space input both the returned word and `rest` end up empty, so callers can
  // keep calling Word and read an empty result as "no more arguments".
  std::size_t start = rest.find_first_not_of(' ');
  if (start == std::string::npos) {
    rest.clear();
    return {};
  }
  // With "  show  1234 " the word is "show" (start 2, end 6) and `rest` becomes "1234 ". Spaces at
  // the very end of the line stay in `rest`, and so become part of a parameter that takes the rest
  // of the line.
  std::size_t end = rest.find(' ', start);
  std::string word = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::size_t next = end == std::string::npos ? std::string::npos : rest.find_first_not_of(' ', end);
  rest = next == std::string::npos ? std::string() : rest.substr(next);
  return word;
}

// Returns a failure text, empty on success, like Execute. `rest` is a private copy that Word eats
// from the front, so each branch sees just what follows its verb.
std::string ConsoleCommand(std::string rest) {
  std::string verb = Word(rest);
  if (!DebugConsole::enabled()) return "the app has no debug console (set debug_console_code)";
  if (verb == "show") {
    DebugConsole::ShowDebugPanel(true);
    std::string code = Word(rest);
    // The panel is shown first because the state is read after it. The code is tried only when the
    // console asks for one; otherwise it is ignored and the command still succeeds.
    if (!code.empty() && DebugConsole::state() == ConsoleState::AskingCode && !DebugConsole::EnterCode(code)) return "wrong entry code";
    return {};
  }
  if (verb == "code") return DebugConsole::EnterCode(Word(rest)) ? "" : "wrong entry code, or the console is not asking for one";
  if (verb == "hide") {
    DebugConsole::HideDebugPanel();
    return {};
  }
  if (verb == "set") {
    // A statement of its own, because Word changes `rest` and the order in which function
    // arguments are evaluated is not fixed.
    std::string member = Word(rest);
    return DebugConsole::SetValue(member, rest);
  }
  if (verb == "press") return DebugConsole::Press(Word(rest));
  return "unknown console command \"" + verb + "\" (show, code, hide, set, press)";
}

}  // namespace

// Splits off the command word and turns exceptions into failure texts, so a bad line is reported
// to the caller rather than ending the frame loop. Blank lines and comments count as success.
std::string ControlInput::Execute(const std::string& line) {
  std::string rest = line;
  // Lines are cut at '\n' alone, so one with a CRLF ending arrives with '\r' still attached, and
  // "quit\r" would not match "quit".
  if (!rest.empty() && rest.back() == '\r') rest.pop_back();
  std::string command = Word(rest);
  if (command.empty() || command[0] == '#') return {};
  try {
    if (command == "native") {
      std::string name = Word(rest);
      SendNativeCall(name, rest);
      return {};
    }
    if (command == "console") return ConsoleCommand(rest);
    if (command == "quit") {
      std::string code = Word(rest);
      std::size_t used = 0;
      // stoi stops at the first character that is no digit: "3x" gives 3 with `used` 1 against a
      // size of 2, and is refused by the next check. "abc" and "99999999999" throw instead and are
      // handled below.
      int number = code.empty() ? 0 : std::stoi(code, &used);
      if (!code.empty() && used != code.size()) return "quit takes a whole number, not \"" + code + "\"";
      Application::Quit(number);
      return {};
    }
  } catch (const std::out_of_range&) {
    return "quit takes a whole number in the range of exit codes";
  } catch (const std::invalid_argument& error) {
    // Two sources end here: stoi, whose own text means little to a user, and the name check of
    // `native`, whose message lists the receivers and is passed on.
    return command == "quit" ? "quit takes a whole number" : error.what();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "unknown command \"" + command + "\" (native, console, quit)";
}

// Registers itself with the engine for exactly its own lifetime, so the engine must outlive it.
// Poll gathers bytes into pending_ and runs the complete lines through Execute.
class ControlInput::Pump : public IoPump {
 public:
  Pump(Engine& engine, int fd, bool owned, std::string source) : engine_(engine), fd_(fd), owned_(owned), source_(std::move(source)) {
    engine_.AddIoPump(*this);
  }
  ~Pump() override {
    engine_.RemoveIoPump(*this);
    if (owned_) close(fd_);
  }

  void Poll() override {
    char buffer[4096];
    // A read only when poll says it will not wait: a pipe without a writer reads as end of file.
    for (;;) {
      pollfd ready{fd_, POLLIN, 0};
      // The zero timeout makes this a pure test. It matters most for standard input, which is not
      // opened here and so may be in blocking mode.
      if (::poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) break;
      ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      pending_.append(buffer, static_cast<std::size_t>(got));
      // A short read means the input is drained for now. A full 4096 bytes may have more behind
      // it, so the loop asks poll again.
      if (got < static_cast<ssize_t>(sizeof buffer)) break;
    }
    // Text after the last newline waits in pending_ for a later poll: "qui" followed by "t 3\n"
    // runs as "quit 3".
    for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (std::string failure = Execute(line); !failure.empty()) {
        std::cerr << "tilehaven run: control " << source_ << ": \"" << line << "\": " << failure << "\n";
      }
    }
  }
  bool busy() const override { return false; }
  void WaitFor(std::chrono::nanoseconds) override {}

 private:
  Engine& engine_;
  int fd_;
  bool owned_;
  std::string source_;
  std::string pending_;
};

ControlInput::ControlInput(Engine& engine, const std::string& source) {
  if (source == "-") {
    // Descriptor 0 belongs to the process, so it is passed as not owned and the destructor leaves
    // it open.
    pump_ = std::make_unique<Pump>(engine, 0, false, "standard input");
    return;
  }
  // Non-blocking, so that opening a pipe does not wait for its writer.
  int fd = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("--control: cannot open \"" + source + "\": " + std::strerror(errno));
  pump_ = std::make_unique<Pump>(engine, fd, true, source);
}

// Defined here because unique_ptr needs the complete Pump type to delete it, and the header only
// declares it.
ControlInput::~ControlInput() = default;

}  // namespace tilehaven::cli
