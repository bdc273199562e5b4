// Raw key input, screen takeover and its restoration on exit and on signals.
#include "platform/ui/terminal_session.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/services/console_log.h"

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
  struct sigaction previous[kSignalCount]{};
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

void OnSignal(int signal) {
  GiveBack();
  for (int i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] == signal && saved.handled[i]) sigaction(signal, &saved.previous[i], nullptr);
  }
  raise(signal);
}

void OnExit() { GiveBack(); }

void InstallHandlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    saved.handled[i] = false;
    if (sigaction(kSignals[i], nullptr, &saved.previous[i]) != 0) continue;
    if (saved.previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnSignal;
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
