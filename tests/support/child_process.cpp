// Starting, watching and stopping child processes of tests.
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

// Starts a program with fork and execve, talks to it over pipes and collects its exit code. A
// separate report pipe tells the constructor whether the exec worked, so a missing program fails
// there and not later. Standard error goes to an in-memory file that can be read at any time.
// Running, Wait and Stop all go through Reap, which stores the exit code once; from then on the
// pid is not waited for or signalled again.
extern char** environ;

namespace tilehaven::test {
namespace {

using Clock = std::chrono::steady_clock;

std::runtime_error SystemError(const std::string& what) { return std::runtime_error(what + ": " + std::strerror(errno)); }

// Resetting to -1 makes a second call harmless, which matters because CloseInput may be called
// before the destructor calls it again.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

struct Pipe {
  int read = -1;
  int write = -1;
};

Pipe MakePipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw SystemError("pipe2");
  return {ends[0], ends[1]};
}

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void ExecChild(const char* program, char* const* argv, pid_t parent, int input, int output, int errors, int report) {
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(127);  // the parent died before prctl took effect
  // dup2 clears the close-on-exec flag on the copies, so exactly the three standard streams
  // survive the exec while the originals close.
  if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 || ::dup2(errors, STDERR_FILENO) < 0) {
    // Saved first, since the write may itself change errno.
    int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
  }
  ::execve(program, argv, environ);
  // execve returns only when it failed.
  int error = errno;
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments, Streams streams) {
  std::string program_text = program.string();
  std::vector<std::string> words{program_text};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `words`, which must not change or go away before the
  // fork.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  errors_ = ::memfd_create("child-stderr", MFD_CLOEXEC);
  if (errors_ < 0) throw SystemError("memfd_create");
  Pipe input = streams.pipe_input ? MakePipe() : Pipe{::open("/dev/null", O_RDONLY | O_CLOEXEC), -1};
  // Without a pipe, standard output is a duplicate of the memory file's descriptor. Both share one
  // file offset, so the two streams follow each other instead of overwriting, and closing
  // output.write leaves errors_ open.
  Pipe output = streams.pipe_output ? MakePipe() : Pipe{-1, ::fcntl(errors_, F_DUPFD_CLOEXEC, 0)};
  Pipe report = MakePipe();
  if (input.read < 0 || output.write < 0) throw SystemError("preparing the standard streams");

  pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) throw SystemError("fork");
  if (pid_ == 0) ExecChild(program_text.c_str(), argv.data(), parent, input.read, output.write, errors_, report.write);

  CloseFd(input.read);
  CloseFd(output.write);
  // The parent's copy has to go before the read below, or that read would never see the end of the
  // pipe.
  CloseFd(report.write);
  input_ = input.write;
  output_ = output.read;
  int exec_error = 0;
  ssize_t got;
  do {
    // A successful exec closes the child's close-on-exec end, so the read returns 0. Otherwise the
    // errno sent by ExecChild arrives.
    got = ::read(report.read, &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  CloseFd(report.read);
  if (got > 0) {
    // The destructor does not run for a constructor that throws, so the child is reaped and the
    // descriptors are closed by hand.
    Reap(true);
    CloseFd(input_);
    CloseFd(output_);
    CloseFd(errors_);
    throw std::runtime_error("cannot start " + program_text + ": " + std::strerror(exec_error));
  }
}

ChildProcess::~ChildProcess() {
  CloseInput();
  try {
    Stop();
  } catch (const std::exception&) {
    // Stop only throws when waitpid itself fails; nothing is left to reap then.
  }
  CloseFd(output_);
  CloseFd(errors_);
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  if (output_ < 0) throw std::logic_error("standard output of the child is not piped");
  auto deadline = Clock::now() + timeout;
  // Buffered text is searched before the deadline is checked, so a line already read is returned
  // even with no time left. If one read brings "a\nb\n", this call returns "a" and the next
  // returns "b" without reading.
  for (;;) {
    if (std::size_t end = pending_output_.find('\n'); end != std::string::npos) {
      std::string line = pending_output_.substr(0, end);
      pending_output_.erase(0, end + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      throw std::runtime_error("no line on standard output within " + std::to_string(timeout.count()) + " ms");
    }
    pollfd watched{output_, POLLIN, 0};
    int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) throw SystemError("poll");
    // A timeout or an interrupted poll goes back to the deadline check, which decides whether to
    // give up.
    if (ready <= 0) continue;
    char buffer[4096];
    ssize_t got = ::read(output_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw SystemError("reading the standard output of the child");
    // Text after the last line break stays in pending_output_ and is not returned as a line.
    if (got == 0) return std::nullopt;
    pending_output_.append(buffer, static_cast<std::size_t>(got));
  }
}

void ChildProcess::WriteInput(const std::string& bytes) {
  // A child that died must fail the write, not end the test process.
  static const bool pipeSignalIgnored = (std::signal(SIGPIPE, SIG_IGN), true);
  (void)pipeSignalIgnored;
  std::size_t written = 0;
  while (written < bytes.size()) {
    // A pipe may take only part of the bytes, so the loop continues from `written`. After
    // CloseInput the descriptor is -1 and the write fails with an exception.
    ssize_t done = ::write(input_, bytes.data() + written, bytes.size() - written);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) throw std::runtime_error("cannot write to the child's standard input: " + std::string(std::strerror(errno)));
    written += static_cast<std::size_t>(done);
  }
}

void ChildProcess::CloseInput() { CloseFd(input_); }

bool ChildProcess::Reap(bool block) {
  if (exit_code_) return true;
  int status = 0;
  pid_t done;
  do {
    // With WNOHANG waitpid returns 0 while the child still runs, which becomes false below.
    done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done < 0) throw SystemError("waitpid " + std::to_string(pid_));
  if (done == 0) return false;
  // A child ended by SIGTERM (15) yields 128 + 15 = 143.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

bool ChildProcess::Running() { return !Reap(false); }

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!Reap(false)) {
    if (Clock::now() >= deadline) {
      throw std::runtime_error("process " + std::to_string(pid_) + " still runs after " + std::to_string(timeout.count()) + " ms");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return *exit_code_;
}

int ChildProcess::Stop(int signal) {
  // Once the child is reaped the kernel may give its pid to another process, so no signal may be
  // sent.
  if (exit_code_) return *exit_code_;
  ::kill(pid_, signal);
  try {
    return Wait(std::chrono::seconds(20));
  } catch (const std::runtime_error&) {
    ::kill(pid_, SIGKILL);  // it ignored the request to stop; do not leave it behind
    Reap(true);
    return *exit_code_;
  }
}

std::string ChildProcess::ErrorOutput() const {
  struct stat info {};
  if (errors_ < 0 || ::fstat(errors_, &info) != 0) return {};
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  // pread leaves the file offset alone. The child writes through the same offset, so moving it
  // would make later output land in the wrong place.
  ssize_t got = ::pread(errors_, text.data(), text.size(), 0);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

}  // namespace tilehaven::test
