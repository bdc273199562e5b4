// The debug options: the six console options, the two buttons' work, the notifications.
#include "diagnostics/DebugOptions.h"

#include <algorithm>

#include "diagnostics/HallConfigAccess.h"
#include "platform/debug/debug_console.h"
#include "platform/process_reset.h"
#include "platform/services/console_log.h"
#include "platform/services/preferences.h"
#include "platform/util/composite_format.h"

namespace {

// Connects the debug console to the games' addresses in the Lua configuration. OnStartup publishes
// one container, whose Options hand the console callbacks that reach back into it through a weak
// pointer. The buttons end in SetUrl or ResetUrl, which move an address between the edited field,
// the installed HallConfigAccess and the preferences. The container and the access share this
// process-wide state, and Reset clears both, so the access must be installed again afterwards.
struct DebugOptionsState {
  std::shared_ptr<DebugOptions> current;
  std::unique_ptr<HallConfigAccess> access;
};

// Built on first use, so it does not depend on the order in which static objects of different
// files are initialised.
DebugOptionsState& State() {
  static DebugOptionsState state;
  return state;
}

const bool registered = (tilehaven::RegisterProcessReset([] { DebugOptions::Reset(); }), true);

constexpr const char* kHzmjCategory = "设置红中麻将Url";
constexpr const char* kGbmjCategory = "设置国标麻将Url";

tilehaven::DebugOption TextOption(std::string member, const char* category, std::function<std::string()> get,
                                  std::function<void(const std::string&)> set) {
  tilehaven::DebugOption option;
  option.member = std::move(member);
  option.kind = tilehaven::OptionKind::Text;
  option.attributes.category = category;
  option.attributes.displayName = "输入URL";
  option.get = std::move(get);
  option.set = std::move(set);
  return option;
}

tilehaven::DebugOption Button(std::string member, const char* category, const char* displayName, std::function<void()> press) {
  tilehaven::DebugOption option;
  option.member = std::move(member);
  option.kind = tilehaven::OptionKind::Button;
  option.attributes.category = category;
  option.attributes.displayName = displayName;
  option.press = std::move(press);
  return option;
}

}  // namespace

DebugOptions* DebugOptions::Current() { return State().current.get(); }

void DebugOptions::OnStartup() {
  // Has to be owned by a shared_ptr: Options relies on weak_from_this, and without an owner its
  // callbacks would all find the container gone.
  State().current = std::make_shared<DebugOptions>();
  tilehaven::DebugConsole::AddOptionContainer(State().current);
}

void DebugOptions::SetHallConfigAccess(std::unique_ptr<HallConfigAccess> access) { State().access = std::move(access); }

void DebugOptions::Reset() {
  DebugOptionsState& state = State();
  // Must come before the state is cleared, which drops the pointer needed to name the container.
  if (state.current) tilehaven::DebugConsole::RemoveOptionContainer(*state.current);
  state = {};
}

// ---- notifications ---------------------------------------------------------------------------

template <class Handler>
DebugOptions::HandlerId DebugOptions::Add(HandlerList<Handler>& list, Handler handler) {
  // Taken once, outside the loop, so a retry keeps the id that is returned. Both lists draw from
  // the same counter.
  HandlerId id = nextHandlerId_.fetch_add(1);
  std::shared_ptr<const std::vector<Entry<Handler>>> seen = list.load();
  std::shared_ptr<const std::vector<Entry<Handler>>> next;
  // A published vector is never changed, only replaced by a longer copy. If two threads start from
  // {1} and one publishes {1, 2}, the other's exchange fails and reloads seen, so its next pass
  // publishes {1, 2, 3}. The handler is copied, not moved, because a further pass may need it.
  do {
    auto copy = seen ? std::make_shared<std::vector<Entry<Handler>>>(*seen) : std::make_shared<std::vector<Entry<Handler>>>();
    copy->push_back({id, handler});
    next = std::move(copy);
  } while (!list.compare_exchange_weak(seen, next));
  return id;
}

template <class Handler>
void DebugOptions::Remove(HandlerList<Handler>& list, HandlerId id) {
  std::shared_ptr<const std::vector<Entry<Handler>>> seen = list.load();
  std::shared_ptr<const std::vector<Entry<Handler>>> next;
  do {
    // A null list means nothing was ever added. An unknown id is no error either: an equal copy is
    // published.
    if (!seen) return;
    auto copy = std::make_shared<std::vector<Entry<Handler>>>(*seen);
    std::erase_if(*copy, [id](const Entry<Handler>& entry) { return entry.id == id; });
    next = std::move(copy);
  } while (!list.compare_exchange_weak(seen, next));
}

DebugOptions::HandlerId DebugOptions::AddPropertyChanged(PropertyChangedHandler handler) {
  return Add(PropertyChanged, std::move(handler));
}
void DebugOptions::RemovePropertyChanged(HandlerId id) { Remove(PropertyChanged, id); }
DebugOptions::HandlerId DebugOptions::AddInterfacePropertyChangedEventHandler(StandardPropertyChangedHandler handler) {
  return Add(InterfacePropertyChangedEventHandler, std::move(handler));
}
void DebugOptions::RemoveInterfacePropertyChangedEventHandler(HandlerId id) { Remove(InterfacePropertyChangedEventHandler, id); }

// Each loaded pointer keeps its list alive while the handlers run, so a handler removed during its
// own list's pass may still be called. The second list is loaded only after the first has been run
// through, so changes made to it by the first list's handlers already count in this raise.
void DebugOptions::OnPropertyChanged(const std::string& propertyName) {
  // The lists as they are now; a handler that adds or removes one changes the next raise.
  if (auto handlers = PropertyChanged.load()) {
    for (const auto& entry : *handlers) entry.handler(*this, propertyName);
  }
  if (auto handlers = InterfacePropertyChangedEventHandler.load()) {
    PropertyChangedEventArgs change{propertyName};
    for (const auto& entry : *handlers) entry.handler(*this, change);
  }
}

// ---- the buttons -----------------------------------------------------------------------------

void DebugOptions::SetUrl(std::string& url, const std::string& url_key, const std::string& game_name) {
  HallConfigAccess* access = State().access.get();
  // Only a missing optional stops the write; a reachable game whose address is still empty can be
  // given one.
  if (access == nullptr || url.empty() || !access->GameUrl(game_name)) return;
  access->SetGameUrl(game_name, url);
  tilehaven::Preferences::SetString(url_key, url);
  // The address holds for this run either way; only the next run would not find it.
  if (tilehaven::Status saved = tilehaven::Preferences::Save(); !saved) {
    tilehaven::ConsoleLog::Warning(saved.error() + "; the address " + url + " holds for this run only");
  }
  tilehaven::ConsoleLog::Log(tilehaven::Format("url:{0} 设置成功!", url));
}

void DebugOptions::ResetUrl(std::string& url, const std::string& url_key, const std::string& game_name) {
  HallConfigAccess* access = State().access.get();
  // Read first, so that an unreachable game leaves the field untouched.
  std::optional<std::string> current = access != nullptr ? access->GameUrl(game_name) : std::nullopt;
  if (!current) return;
  url = tilehaven::Preferences::GetString(url_key, "");
  tilehaven::ConsoleLog::Log(url);
  // No stored address and an empty one are treated alike: the field takes the configuration's
  // address and the configuration itself is not written.
  if (url.empty()) {
    url = *current;
  } else {
    access->SetGameUrl(game_name, url);
  }
  // The panel shows the refreshed field once it is drawn anew.
  tilehaven::DebugConsole::HideDebugPanel();
  tilehaven::DebugConsole::ShowDebugPanel(true);
}

// ---- the console's view ----------------------------------------------------------------------

std::vector<tilehaven::DebugOption> DebugOptions::Options() {
  // Weak: the console may outlive this container's registration.
  std::weak_ptr<DebugOptions> self = weak_from_this();
  // Wraps an action so that it locks the container for the duration of the call. If the container
  // is gone, the call gives a default value: an empty string for the getters, nothing for the
  // others. The getter lambdas return std::string by value, although the accessors return
  // references, which is what makes that default possible.
  auto with = [self](auto action) {
    return [self, action](auto&&... args) {
      if (auto options = self.lock()) return action(*options, args...);
      return decltype(action(std::declval<DebugOptions&>(), args...))();
    };
  };
  return {
      TextOption("HZMJ_URL", kHzmjCategory, with([](DebugOptions& o) { return o.HZMJ_URL(); }),
                 with([](DebugOptions& o, const std::string& v) { o.SetHZMJ_URL(v); })),
      Button("SetHZMJUrl", kHzmjCategory, "设置URL", with([](DebugOptions& o) { o.SetHZMJUrl(); })),
      Button("ResetHZMJUrl", kHzmjCategory, "重置URL", with([](DebugOptions& o) { o.ResetHZMJUrl(); })),
      TextOption("GBMJ_URL", kGbmjCategory, with([](DebugOptions& o) { return o.GBMJ_URL(); }),
                 with([](DebugOptions& o, const std::string& v) { o.SetGBMJ_URL(v); })),
      Button("SetGBMJUrl", kGbmjCategory, "设置URL", with([](DebugOptions& o) { o.SetGBMJUrl(); })),
      Button("ResetGBMJUrl", kGbmjCategory, "重置URL", with([](DebugOptions& o) { o.ResetGBMJUrl(); })),
  };
}
