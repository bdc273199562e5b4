/*
 * Keeps reset callbacks in one process-wide list and replays them backwards, ahead of the fixed
 * service resets.
 */
#include "platform/process_reset.h"

#include <utility>
#include <vector>

#include "platform/services/app_paths.h"
#include "platform/services/application.h"
#include "platform/services/console_log.h"
#include "platform/services/input.h"
#include "platform/services/preferences.h"

namespace tilehaven {
namespace {

// Built on first use, so static initialisers may register in any order.
std::vector<std::function<void()>>& Resetters() {
  static std::vector<std::function<void()>> resetters;
  return resetters;
}

}  // namespace

void RegisterProcessReset(std::function<void()> resetter) { Resetters().push_back(std::move(resetter)); }

void ResetProcessState() {
  auto& resetters = Resetters();
  // The list is kept for later resets; a resetter must not register another, as growth would
  // invalidate these iterators.
  for (auto it = resetters.rbegin(); it != resetters.rend(); ++it) (*it)();
  Preferences::Reset();
  Application::Reset();
  AppPaths::Reset();
  ConsoleLog::Reset();
  Input::Reset();
}

}  // namespace tilehaven
