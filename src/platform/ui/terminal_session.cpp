// Raw key input, screen takeover and its restoration on exit and on signals.
#include "platform/ui/terminal_session.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/services/console_log.h"
#include "platform/user_notices.h"

namespace tilehaven {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[2J\x1b[H";
constexpr char kLeaveScreen[] = "\x1b[?25h\x1b[?1049l";

// What must be given back. Process-wide because signal handlers and atexit need it; only the
// one live session writes it, and the handlers only read it.
struct SavedTerminal {
  volatile sig_atomic_t active = 0;
  int inputFd = -1;
  int outputFd = -1;
  bool haveModes = false;
  bool screenTaken = false;
  termios modes{};
  struct sigaction previous[kSignalCount] {};
  bool handled[kSignalCount]{};
  bool atExitRegistered = false;
};
SavedTerminal saved;

// Async-signal-safe: only write and tcsetattr.
void GiveBack() {
  if (!saved.active) return;
  saved.active = 0;
  if (saved.screenTaken) {
    ssize_t ignored = write(saved.outputFd, kLeaveScreen, sizeof(kLeaveScreen) - 1);
    (void)ignored;  // nothing more can be done about a failing terminal here
  }
  if (saved.haveModes) tcsetattr(saved.inputFd, TCSANOW, &saved.modes);
}

// A program that handles the signal itself ends in order (its frame loop stops, the presenter
// ends and gives the terminal back after its last frame), so the signal is passed on and the
// terminal kept until then. Otherwise the signal ends the process: give the terminal back first.
void OnSignal(int signal, siginfo_t* info, void* context) {
  for (int i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] != signal || !saved.handled[i]) continue;
    const struct sigaction& previous = saved.previous[i];
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
      previous.sa_sigaction(signal, info, context);
      return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
      previous.sa_handler(signal);
      return;
    }
    GiveBack();
    sigaction(signal, &previous, nullptr);
    raise(signal);
    return;
  }
}

void OnExit() { GiveBack(); }

void InstallHandlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    saved.handled[i] = false;
    if (sigaction(kSignals[i], nullptr, &saved.previous[i]) != 0) continue;
    if ((saved.previous[i].sa_flags & SA_SIGINFO) == 0 && saved.previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_sigaction = OnSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(kSignals[i], &action, nullptr) == 0) saved.handled[i] = true;
  }
}

void RemoveHandlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (saved.handled[i]) sigaction(kSignals[i], &saved.previous[i], nullptr);
    saved.handled[i] = false;
  }
}

}  // namespace

TerminalSession::TerminalSession(int inputFd, int outputFd) : inputFd_(inputFd), outputFd_(outputFd) {
  if (saved.active) throw std::logic_error("a terminal session is already running; end it before starting another");
  saved.inputFd = inputFd;
  saved.outputFd = outputFd;
  saved.haveModes = isatty(inputFd) && tcgetattr(inputFd, &saved.modes) == 0;
  saved.screenTaken = isatty(outputFd);
  if (!saved.atExitRegistered) saved.atExitRegistered = std::atexit(OnExit) == 0;
  InstallHandlers();
  saved.active = 1;
  UserNotices::Hold();
  if (saved.haveModes) {
    termios raw = saved.modes;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(inputFd, TCSANOW, &raw);
  }
  if (saved.screenTaken) Write(kEnterScreen);
}

TerminalSession::~TerminalSession() { Restore(); }

void TerminalSession::Restore() {
  if (restored_) return;
  restored_ = true;
  GiveBack();
  RemoveHandlers();
  // Only now, below the shell's prompt again, where they stay.
  UserNotices::Release();
}

std::string TerminalSession::ReadAvailable() {
  std::string bytes;
  char buffer[256];
  while (true) {
    pollfd ready{inputFd_, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) break;
    ssize_t count = read(inputFd_, buffer, sizeof(buffer));
    if (count <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return bytes;
}

void TerminalSession::Write(std::string_view bytes) {
  // Once given back (or taken back by a signal), the terminal is the shell's again: a frame
  // drawn now would land on the normal screen.
  if (restored_ || !saved.active) return;
  while (!bytes.empty()) {
    ssize_t written = write(outputFd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd ready{outputFd_, POLLOUT, 0};
        poll(&ready, 1, 100);
        continue;
      }
      if (!writeFailed_) ConsoleLog::Warning(std::string("terminal presenter: cannot write to the screen: ") + std::strerror(errno));
      writeFailed_ = true;  // the screen is gone (a closed terminal); the shell goes on without it
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::pair<int, int> TerminalSession::Size() const {
  winsize size{};
  if (ioctl(outputFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) return {size.ws_col, size.ws_row};
  return {80, 24};
}

}  // namespace tilehaven
