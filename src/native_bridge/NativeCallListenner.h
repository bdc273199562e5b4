// NativeCallListenner: takes the Android SDKs' callbacks and hands them to Lua, one per frame.
//
// The Android side (WeChat login and payment, Alipay, the channel SDK) calls one of the eight
// receivers by name with one text, through the Android bridge, on the scene object "Game". Each
// receiver writes its log record (the three WeChat and Alipay ones only) and queues the call
// unchanged. Every frame the oldest queued call goes to Lua as
// EventManager:SendEvent(name, param), a protected call; a Lua error there is reported by the
// frame loop and the call counts as delivered.
//
// Calls that arrive before the Lua host exists, or before the Lua program has defined the table
// "EventManager" with a function "SendEvent", wait in the queue in arrival order; they are never
// dropped and the frame goes on. The table is looked up in the host's state (Game.luaClient) and
// kept until its reference is released (the state closed), then looked up again.
#pragma once

#include <array>
#include <deque>
#include <string>

#include "lua_host/binding/lua_ref.h"
#include "platform/component.h"

namespace tilehaven {
class ComponentFactory;
}

namespace OrvoGameLuaFramework {

struct NativeCallback {
  std::string name;
  std::string param;
};

class NativeCallListenner : public tilehaven::Component {
 public:
  std::string typeName() const override { return "NativeCallListenner"; }

  // ---- the receivers the Android side calls ----
  void WechatLoginCallback(const std::string& p);
  void WechatPayCallback(const std::string& p);
  void AliPayCallback(const std::string& p);
  void OnQuickLoginCallback(const std::string& p);
  void OnQuickLogoutCallback(const std::string& p);
  void OnQuickSwitchAccount(const std::string& p);
  void OnQuickPay(const std::string& p);
  void OnQuickExit(const std::string& p);

  // The Lua table "EventManager" of the host's state; none while there is no host or no such
  // table (looked up again on every call until found).
  const tilehaven::lua::LuaTableRef& EventManager();

  const std::deque<NativeCallback>& callbacks() const { return callbacks_; }

  // The receivers' names, as the Android side calls them and as they reach Lua.
  static constexpr std::array<const char*, 8> kReceiverNames = {
      "WechatLoginCallback",   "WechatPayCallback",    "AliPayCallback", "OnQuickLoginCallback",
      "OnQuickLogoutCallback", "OnQuickSwitchAccount", "OnQuickPay",     "OnQuickExit"};

  // The component type and its eight receivers, for scenes, templates and the Android bridge.
  static void Register(tilehaven::ComponentFactory& factory);

 protected:
  void Update() override;

 private:
  void Enqueue(const char* name, const std::string& p);

  std::deque<NativeCallback> callbacks_;
  tilehaven::lua::LuaTableRef _eventManager;
  bool reportedWaiting_ = false;
};

}  // namespace OrvoGameLuaFramework
