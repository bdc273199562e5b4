// Opening addresses outside the app on a Linux desktop, through xdg-open.
#pragma once

#include <string>

namespace tilehaven {

// Installs the Linux handler behind Application::OpenURL; the shell calls this at start.
void InstallDesktopOpenUrlHandler();

// Runs `xdg-open URL` (found on PATH) as a detached process, with the URL as its one argument:
// no shell reads it. Only absolute http and https addresses are opened, in their normal form;
// anything else is refused with an error in the console log, and so is a failure to start
// xdg-open. Where there is no xdg-open at all, the console log says so once ("no program to open
// addresses (install xdg-utils)") and each address becomes a user notice, which the terminal
// presenter shows in its status line for the person to copy. Returns at once: the opener's own
// outcome is not waited for.
void OpenUrlWithXdgOpen(const std::string& url);

}  // namespace tilehaven
