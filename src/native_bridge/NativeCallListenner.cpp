// The native callback bridge: receivers, the queue and the per-frame hand-over to Lua.
#include "native_bridge/NativeCallListenner.h"

#include "diagnostics/LogUtil.h"
#include "lua_host/LuaBundleClient.h"
#include "lua_host/binding/lua_state.h"
#include "lua_host/binding/lua_value.h"
#include "platform/services/console_log.h"
#include "platform/templates/component_factory.h"
#include "startup/Game.h"

namespace OrvoGameLuaFramework {
namespace {

// Decouples native callbacks from Lua: a receiver only appends a name and a text to a queue, and
// Update later passes the front entry to SendEvent on the Lua EventManager table. EventManager
// keeps that table reference between frames and asks HostState for the Lua state when it has none.
// HostState yields null both without a client and with one that is not a LuaBundleClient, and the
// queue then simply waits.
tilehaven::lua::LuaState* HostState() {
  auto* host = dynamic_cast<LuaBundleClient*>(Game::luaClient.get());
  return host != nullptr ? host->LuaState() : nullptr;
}

}  // namespace

void NativeCallListenner::WechatLoginCallback(const std::string& p) {
  LogUtil::Log("微信登录回调:{0}", p);
  Enqueue("WechatLoginCallback", p);
}

void NativeCallListenner::WechatPayCallback(const std::string& p) {
  LogUtil::Log("微信支付回调:{0}", p);
  Enqueue("WechatPayCallback", p);
}

void NativeCallListenner::AliPayCallback(const std::string& p) {
  LogUtil::Log("支付宝回调:{0}", p);
  Enqueue("AliPayCallback", p);
}

void NativeCallListenner::OnQuickLoginCallback(const std::string& p) { Enqueue("OnQuickLoginCallback", p); }
void NativeCallListenner::OnQuickLogoutCallback(const std::string& p) { Enqueue("OnQuickLogoutCallback", p); }
void NativeCallListenner::OnQuickSwitchAccount(const std::string& p) { Enqueue("OnQuickSwitchAccount", p); }
void NativeCallListenner::OnQuickPay(const std::string& p) { Enqueue("OnQuickPay", p); }
void NativeCallListenner::OnQuickExit(const std::string& p) { Enqueue("OnQuickExit", p); }

// Copies both texts, so the caller's string need not outlive the call. The queue has no lock, so
// the receivers and Update have to run on the same thread.
void NativeCallListenner::Enqueue(const char* name, const std::string& p) { callbacks_.push_back({name, p}); }

const tilehaven::lua::LuaTableRef& NativeCallListenner::EventManager() {
  if (_eventManager == nullptr) {
    tilehaven::lua::LuaState* state = HostState();
    // Without a host an empty reference is stored, which makes the next call try again.
    _eventManager = state != nullptr ? state->GetTable("EventManager") : tilehaven::lua::LuaTableRef();
  }
  return _eventManager;
}

void NativeCallListenner::Update() {
  // Idle frames stop here and never look anything up in Lua.
  if (callbacks_.empty()) return;
  const tilehaven::lua::LuaTableRef& eventManager = EventManager();
  // The function is fetched anew for each delivery, not kept like the table, so a Lua program that
  // replaces SendEvent gets the next callback in its new function.
  tilehaven::lua::LuaFunctionRef sendEvent =
      eventManager == nullptr ? tilehaven::lua::LuaFunctionRef() : eventManager.GetFunction("SendEvent");
  if (sendEvent == nullptr) {
    // Not deliverable yet: the queue waits. Said once per wait, not once per frame.
    if (!reportedWaiting_ && HostState() != nullptr) {
      tilehaven::ConsoleLog::Warning("NativeCallListenner: " + std::to_string(callbacks_.size()) +
                                     " native callback(s) wait until the Lua program defines EventManager.SendEvent");
      reportedWaiting_ = true;
    }
    return;
  }
  // Arms the warning again, so that a later wait, for instance after the Lua state was replaced,
  // is reported once more.
  reportedWaiting_ = false;
  // Taken off the queue before the call: if SendEvent raises an error, the same entry must not
  // come round again every frame. With three entries queued and the first one failing, two remain
  // for the following frames.
  NativeCallback callback = std::move(callbacks_.front());
  callbacks_.pop_front();
  // A Lua error comes back as LuaError and is reported by the frame loop; the callback is gone.
  sendEvent.Call(eventManager, callback.name, callback.param);
}

void NativeCallListenner::Register(tilehaven::ComponentFactory& factory) {
  // The empty function means that no serialized fields are applied to the component.
  factory.Register<NativeCallListenner>("NativeCallListenner", [](NativeCallListenner&, const tilehaven::SerializedFields&) {});
  // A new receiver needs its declaration, a body that calls Enqueue, a line here and an entry in
  // kReceiverNames; the name has to be spelled the same in each.
  const char* type = "NativeCallListenner";
  factory.RegisterMethod(type, "WechatLoginCallback", &NativeCallListenner::WechatLoginCallback);
  factory.RegisterMethod(type, "WechatPayCallback", &NativeCallListenner::WechatPayCallback);
  factory.RegisterMethod(type, "AliPayCallback", &NativeCallListenner::AliPayCallback);
  factory.RegisterMethod(type, "OnQuickLoginCallback", &NativeCallListenner::OnQuickLoginCallback);
  factory.RegisterMethod(type, "OnQuickLogoutCallback", &NativeCallListenner::OnQuickLogoutCallback);
  factory.RegisterMethod(type, "OnQuickSwitchAccount", &NativeCallListenner::OnQuickSwitchAccount);
  factory.RegisterMethod(type, "OnQuickPay", &NativeCallListenner::OnQuickPay);
  factory.RegisterMethod(type, "OnQuickExit", &NativeCallListenner::OnQuickExit);
}

}  // namespace OrvoGameLuaFramework
