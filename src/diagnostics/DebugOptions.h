// DebugOptions: the debug console's options for pointing the hall's two games at other servers.
//
// For each game ("hzmj", "gbmj") the console shows an address field, "设置URL" (write the
// address into the Lua configuration and remember it in the preferences) and "重置URL" (put
// the remembered address back, or show the configuration's current one when none is
// remembered). Every button does nothing, silently, while a precondition is missing: no Lua
// host, an empty field, a missing configuration table.
//
// One container per process: OnStartup creates it, after the first scene has loaded, and adds
// it to the console's registry. The two change notifications are callback lists replaced as a
// whole by a compare-and-swap loop, so adding and removing never loses a callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/debug/debug_option.h"

class HallConfigAccess;

struct PropertyChangedEventArgs {
  std::string PropertyName;
};

class DebugOptions : public tilehaven::OptionContainer, public std::enable_shared_from_this<DebugOptions> {
 public:
  static constexpr const char* HZMJ_URL_KEY = "HZMJ_URL_KEY";
  static constexpr const char* GBMJ_URL_KEY = "GBMJ_URL_KEY";

  using PropertyChangedHandler = std::function<void(DebugOptions& sender, const std::string& propertyName)>;
  using StandardPropertyChangedHandler = std::function<void(DebugOptions& sender, const PropertyChangedEventArgs& change)>;
  using HandlerId = std::uint64_t;

  static DebugOptions* Current();
  static void OnStartup();
  // Installed by the Lua host; none means no game is ever reachable.
  static void SetHallConfigAccess(std::unique_ptr<HallConfigAccess> access);

  // ---- notifications ----
  HandlerId AddPropertyChanged(PropertyChangedHandler handler);
  void RemovePropertyChanged(HandlerId id);
  HandlerId AddInterfacePropertyChangedEventHandler(StandardPropertyChangedHandler handler);
  void RemoveInterfacePropertyChangedEventHandler(HandlerId id);
  void OnPropertyChanged(const std::string& propertyName);

  // ---- the options ----
  const std::string& HZMJ_URL() const { return _hzmj_url; }
  void SetHZMJ_URL(std::string value) { _hzmj_url = std::move(value); }
  const std::string& GBMJ_URL() const { return _gbmj_url; }
  void SetGBMJ_URL(std::string value) { _gbmj_url = std::move(value); }
  void SetHZMJUrl() { SetUrl(_hzmj_url, HZMJ_URL_KEY, "hzmj"); }
  void ResetHZMJUrl() { ResetUrl(_hzmj_url, HZMJ_URL_KEY, "hzmj"); }
  void SetGBMJUrl() { SetUrl(_gbmj_url, GBMJ_URL_KEY, "gbmj"); }
  void ResetGBMJUrl() { ResetUrl(_gbmj_url, GBMJ_URL_KEY, "gbmj"); }

  void SetUrl(std::string& url, const std::string& url_key, const std::string& game_name);
  void ResetUrl(std::string& url, const std::string& url_key, const std::string& game_name);

  std::vector<tilehaven::DebugOption> Options() override;

  static void Reset();

 private:
  template <class Handler>
  struct Entry {
    HandlerId id;
    Handler handler;
  };
  template <class Handler>
  using HandlerList = std::atomic<std::shared_ptr<const std::vector<Entry<Handler>>>>;

  template <class Handler>
  HandlerId Add(HandlerList<Handler>& list, Handler handler);
  template <class Handler>
  static void Remove(HandlerList<Handler>& list, HandlerId id);

  std::string _hzmj_url;
  std::string _gbmj_url;
  std::atomic<HandlerId> nextHandlerId_{1};
  HandlerList<PropertyChangedHandler> PropertyChanged;
  HandlerList<StandardPropertyChangedHandler> InterfacePropertyChangedEventHandler;
};
