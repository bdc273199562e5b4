// The frame pump: a component that drives the Lua side's per-frame, late-frame and fixed-step
// beats, and on which the Lua coroutines of the frame-wait functions run as FrameTasks.
//
// Lua subscribes with UpdateBeat:Add(func, self), LateUpdateBeat:Add(...), FixedUpdateBeat:Add(...)
// and unsubscribes with :Remove(func). A Lua error in one subscriber is reported to the console
// log and the beat goes on with the next one. The pump lives on a persistent scene object; when
// it is destroyed the beats stop and every Lua coroutine it ran is stopped.
#pragma once

#include <lua.hpp>

#include <memory>
#include <string>

#include "lua_host/binding/function_map.h"
#include "platform/component.h"

namespace tilehaven::lua {

class LuaContext;

// One beat: the Lua functions subscribed to it, run in subscription order.
class LuaBeat {
 public:
  explicit LuaBeat(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  LuaFunctionMap& functions() { return functions_; }
  const LuaFunctionMap& functions() const { return functions_; }

 private:
  std::string name_;
  LuaFunctionMap functions_;
};

class FrameBeats {
 public:
  std::shared_ptr<LuaBeat> update = std::make_shared<LuaBeat>("UpdateBeat");
  std::shared_ptr<LuaBeat> lateUpdate = std::make_shared<LuaBeat>("LateUpdateBeat");
  std::shared_ptr<LuaBeat> fixedUpdate = std::make_shared<LuaBeat>("FixedUpdateBeat");
};

class LuaFramePump : public Component {
 public:
  explicit LuaFramePump(std::weak_ptr<LuaContext> context) : context_(std::move(context)) {}
  std::string typeName() const override { return "LuaFramePump"; }

 protected:
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;

 private:
  void Beat(std::shared_ptr<LuaBeat> FrameBeats::*beat);
  std::weak_ptr<LuaContext> context_;
};

// Registers the class Lua.Beat and the globals UpdateBeat, LateUpdateBeat, FixedUpdateBeat.
void RegisterFrameBeats(lua_State* L);

}  // namespace tilehaven::lua
