// The table of subcommands with their usage texts.
#include "commands.h"

namespace tilehaven::cli {

// Holds the one table that ties each subcommand's name to its help texts and to the function that
// runs it. Entries are filled by position, so their values must follow the field order of Command
// in commands.h. The texts only describe: what ready and run really accept is decided by the
// parsers in their own files, so an option or default changed there has to be changed here by
// hand. A run function gets its own entry back as an argument, which ready and run pass on for
// parsing and usage errors.
const std::vector<Command>& Commands() {
  // Built once, on the first call, and that initialisation is thread-safe. Neighbouring string
  // literals are joined with nothing between them, so each option line needs its own \n and each
  // unfinished piece of a synopsis its trailing space.
  static const std::vector<Command> commands = {
      {"frames", "frames [--fps N] [--seconds S]",
       "run the real-time frame loop with a FrameTask that reports progress (a smoke test of the engine host)",
       "  --fps N          frames per second, a whole number from 1 to 1000 (default 30)\n"
       "  --seconds S      how long to run, a number of seconds above 0 (default 2)\n",
       RunFrames},
      {"lua-api", "lua-api [--json]", "print every class, member and argument registered for Lua (JSON for tools)",
       "  --json           print JSON instead of text\n", RunLuaApi},
      {"ready", "ready APP_DIR --project NAME [--data DIR] [--cache DIR] [--platform NAME] [--url URL]",
       "make a resource project of the app directory ready: check, download, update or extract it",
       "  APP_DIR          the app directory; only its builtin/ is read\n"
       "  --project NAME   the project to make ready\n"
       "  --data DIR       the writable data directory (default $XDG_DATA_HOME/tilehaven/APP)\n"
       "  --cache DIR      the temporary cache directory (default $XDG_CACHE_HOME/tilehaven/APP)\n"
       "  --platform NAME  the platform whose projects are used (Android, LinuxPlayer, StandaloneLinux64, ...)\n"
       "  --url URL        the download server's base URL for every profile\n",
       RunReady},
      {"run",
       "run APP_DIR [--data DIR] [--cache DIR] [--platform NAME] [--ui tty|plain|none] [--clock real|virtual] [--press PATH]... "
       "[--set KEY=VALUE]... [--max-frames N] [--native NAME=PARAM[@FRAME]]... [--control FIFO_OR_-] "
       "[--audio auto|none|wav:FILE] [--pause-at FRAME:SECONDS]...",
       "run an app directory: the start-up sequence, then the app until it quits",
       "  APP_DIR          the app directory (app.json, scene.json, resources/, builtin/)\n"
       "  --data DIR       the writable data directory (default $XDG_DATA_HOME/tilehaven/NAME)\n"
       "  --cache DIR      the temporary cache directory, for the log file (default $XDG_CACHE_HOME/tilehaven/NAME)\n"
       "  --platform NAME  the platform the app claims to run on (default LinuxPlayer)\n"
       "  --ui KIND        tty (a person at a terminal), plain (default; one line per change) or none\n"
       "  --clock KIND     real (default; frames paced by the wall clock) or virtual (headless: every frame\n"
       "                   is exactly 1/fps later and nothing sleeps; idle waits are skipped; pending I/O\n"
       "                   is still waited for in real time)\n"
       "  --press PATH     press a control by its object path once it can be pressed (repeatable)\n"
       "  --set KEY=VALUE  override a build setting of app.json (repeatable)\n"
       "  --max-frames N   stop after N frames if the app has not quit by then\n"
       "  --native NAME=PARAM[@FRAME]\n"
       "                   a callback of the Android side to \"Game\" (in frame FRAME; repeatable)\n"
       "  --control FIFO_OR_-\n"
       "                   read control lines (native NAME PARAM, console ..., quit) from a file, FIFO or stdin\n"
       "  --audio OUTPUT   auto (the system's sound device, else none), none, or wav:FILE\n"
       "  --pause-at FRAME:SECONDS\n"
       "                   send the app to the background at the end of frame FRAME for SECONDS (repeatable)\n",
       RunRun},
  };
  // The reference, and pointers to the entries, stay valid until static objects are destroyed at
  // exit, because the vector is const and never grows.
  return commands;
}

}  // namespace tilehaven::cli
