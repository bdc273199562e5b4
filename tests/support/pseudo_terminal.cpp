// Running a program on a pseudo-terminal: forkpty, reading the master side, window sizes.
#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tilehaven::test {

// Runs a program on its own terminal and gathers what it prints through the master side. Only
// ReadSome reads, and it appends to `output_`; WaitFor and Wait call it repeatedly, so the output
// grows only while one of them runs. A true result from ReadSome means the terminal is not known
// to be closed, not that bytes came. `pid_` stays positive until Wait has reaped the child, and
// the destructor kills and reaps one that is left.
PseudoTerminal::PseudoTerminal(const std::filesystem::path& program, const std::vector<std::string>& arguments, int columns, int rows) {
  std::vector<std::string> words = {program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // The pointers refer to the strings in `words`, which must therefore stay unchanged until execv.
  // The list is built before the fork, so the child has nothing to allocate.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  // Only the child enters here. If execv returns, it failed, and the child ends with 127, which
  // Wait reports as its exit code; _exit skips the exit handlers and buffered output copied from
  // the test process.
  if (pid_ == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal() {
  // Wait sets `pid_` to -1 once the child is reaped, and kill with -1 would address every process
  // the user may signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (master_ >= 0) ::close(master_);
}

bool PseudoTerminal::ReadSome(std::chrono::milliseconds wait) {
  if (closed_) return false;
  pollfd ready{master_, POLLIN, 0};
  int polled = ::poll(&ready, 1, static_cast<int>(wait.count()));
  // Silence and an interrupted poll count as still open, so the caller decides whether to go on.
  if (polled <= 0) return true;
  char buffer[4096];
  ssize_t count = ::read(master_, buffer, sizeof buffer);
  if (count > 0) {
    output_.append(buffer, static_cast<std::size_t>(count));
    return true;
  }
  if (count < 0 && errno == EINTR) return true;
  closed_ = true;  // EIO: every program on the terminal has closed it
  return false;
}

bool PseudoTerminal::WaitFor(const std::function<bool(const std::string&)>& ready, std::chrono::milliseconds timeout) {
  auto giveUp = std::chrono::steady_clock::now() + timeout;
  // Tested before the first read, so a condition that already holds succeeds without waiting.
  while (!ready(output_)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Slices of at most 50 ms let the predicate run again even when nothing is printed, in case it
    // looks at more than the output.
    if (!ReadSome(std::min(left, std::chrono::milliseconds(50))) && !ready(output_)) return false;
  }
  return true;
}

bool PseudoTerminal::WaitForText(std::string_view text, std::chrono::milliseconds timeout) {
  // The search covers the output from the program's start, so text printed before this call
  // matches too.
  return WaitFor([text](const std::string& output) { return output.find(text) != std::string::npos; }, timeout);
}

void PseudoTerminal::Type(std::string_view keys) {
  while (!keys.empty()) {
    ssize_t written = ::write(master_, keys.data(), keys.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw std::runtime_error("cannot type into the terminal");
    keys.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PseudoTerminal::Resize(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) throw std::runtime_error("cannot resize the terminal");
}

void PseudoTerminal::Signal(int signal) { ::kill(pid_, signal); }

int PseudoTerminal::Wait(std::chrono::milliseconds timeout) {
  auto giveUp = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    // WNOHANG keeps the loop reading while the program runs; a program blocked on a full terminal
    // buffer would otherwise never end.
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      // The rest of the output, up to the terminal's close (bounded: a detached grandchild may
      // keep the terminal open).
      auto drained = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      // A quiet 20 ms also returns true, so this loop ends at the terminal's close or after the
      // two seconds.
      while (ReadSome(std::chrono::milliseconds(20)) && std::chrono::steady_clock::now() < drained) {
      }
      // An exit with 3 gives 3; an end by SIGINT, signal 2, gives 130.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() > giveUp) throw std::runtime_error("the program on the terminal did not end");
    ReadSome(std::chrono::milliseconds(20));
  }
}

}  // namespace tilehaven::test
