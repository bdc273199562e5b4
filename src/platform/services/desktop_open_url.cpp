// Opening addresses through xdg-open: fork twice, exec with an argument vector, no shell.
#include "platform/services/desktop_open_url.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "platform/process_reset.h"
#include "platform/services/application.h"
#include "platform/services/console_log.h"
#include "platform/user_notices.h"
#include "platform/web/http_url.h"

namespace tilehaven {
namespace {

// In the grandchild: becomes xdg-open or reports why not through `report`.
[[noreturn]] void ExecOpener(char* const* argv, int report) {
  ::setsid();  // no terminal signals for the browser the opener starts
  // The shell ignores SIGPIPE (its sockets report EPIPE instead); an ignored signal would be
  // inherited through exec.
  std::signal(SIGPIPE, SIG_DFL);
  int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nothing >= 0) {
    ::dup2(nothing, STDIN_FILENO);
    ::dup2(nothing, STDOUT_FILENO);
  }
  ::execvp(argv[0], argv);
  int error = errno;
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

// The middle process exits at once, so the opener is adopted by init and never becomes our
// zombie; we only wait for the middle one, which takes no time.
int Spawn(char* const* argv) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  pid_t middle = ::fork();
  if (middle < 0) {
    int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return error;
  }
  if (middle == 0) {
    pid_t opener = ::fork();
    if (opener == 0) ExecOpener(argv, report[1]);
    int error = opener < 0 ? errno : 0;
    if (error != 0) (void)!::write(report[1], &error, sizeof error);
    ::_exit(0);
  }
  ::close(report[1]);
  while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes on a successful exec; otherwise it carries the errno.
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

// Said once per process: every later address still reaches the person through a notice.
bool missingOpenerReported = false;
const bool registered = (RegisterProcessReset([] { missingOpenerReported = false; }), true);

// Without an opener the address is shown to the person, who can open it by hand.
void NoOpener(const std::string& url) {
  (void)registered;
  if (!missingOpenerReported) {
    missingOpenerReported = true;
    ConsoleLog::Error("no program to open addresses (install xdg-utils)");
  }
  UserNotices::Post("open this address yourself: " + url);
}

}  // namespace

void OpenUrlWithXdgOpen(const std::string& url) {
  NormalisedUrl address = NormaliseHttpUrl(url);
  if (!address.ok()) {
    ConsoleLog::Error("OpenURL: cannot open \"" + url + "\": " + address.reason + "; only absolute http and https addresses are opened");
    return;
  }
  std::string program = "xdg-open";
  std::vector<char*> argv{program.data(), address.url.data(), nullptr};
  if (int error = Spawn(argv.data()); error == ENOENT) {
    NoOpener(address.url);
  } else if (error != 0) {
    ConsoleLog::Error("OpenURL: cannot run xdg-open for " + address.url + ": " + std::strerror(error));
  }
}

void InstallDesktopOpenUrlHandler() { Application::SetOpenUrlHandler(&OpenUrlWithXdgOpen); }

}  // namespace tilehaven
