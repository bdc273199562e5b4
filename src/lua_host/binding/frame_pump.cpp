// The frame pump component and the Lua.Beat class behind UpdateBeat, LateUpdateBeat, FixedUpdateBeat.
#include "lua_host/binding/frame_pump.h"

#include "lua_host/binding/class_builder.h"
#include "lua_host/binding/lua_context.h"

namespace tilehaven::lua {

void LuaFramePump::Update() { Beat(&FrameBeats::update); }
void LuaFramePump::LateUpdate() { Beat(&FrameBeats::lateUpdate); }
void LuaFramePump::FixedUpdate() { Beat(&FrameBeats::fixedUpdate); }

// The pointer to member selects which of the context's three beats to run, so the component
// callbacks share the same checks.
void LuaFramePump::Beat(std::shared_ptr<LuaBeat> FrameBeats::*beat) {
  // The pump holds the context weakly and may outlive it; the locked pointer keeps it alive until
  // the run ends.
  std::shared_ptr<LuaContext> context = context_.lock();
  if (context == nullptr || context->closing()) return;
  // The late and fixed beats are empty in most frames: nothing to hold alive or set up.
  if ((context->beats().*beat)->functions().empty()) return;
  // A second owner keeps the beat itself alive while script functions run.
  std::shared_ptr<LuaBeat> running = context->beats().*beat;
  running->functions().Run(LuaFunctionMap::OnError::ReportAndContinue);
}

namespace {

// Pushes the shared pointer, so the script's global and the context refer to the same beat, and
// what a script adds is what Beat runs.
void SetGlobal(lua_State* L, const char* name, const std::shared_ptr<LuaBeat>& beat) {
  LuaValue<std::shared_ptr<LuaBeat>>::Push(L, beat);
  lua_setfield(L, LUA_GLOBALSINDEX, name);
}

}  // namespace

void RegisterFrameBeats(lua_State* L) {
  // Registered before the globals are set, because pushing a beat needs its class.
  Class<LuaBeat>(L, "Lua.Beat")
      .Method(
          "Add", [](LuaBeat& beat, LuaFunctionRef function) { return beat.functions().Add(std::move(function), {}); },
          [](LuaBeat& beat, LuaFunctionRef function, LuaTableRef self) {
            // The overload with a table passes it along as self; the one above passes an empty
            // reference.
            return beat.functions().Add(std::move(function), std::move(self));
          })
      .Method("Remove", [](LuaBeat& beat, const LuaFunctionRef& function) { return beat.functions().Remove(function); })
      .ReadOnly("count", [](const LuaBeat& beat) { return beat.functions().size(); })
      .ToString([](const LuaBeat& beat) { return beat.name(); });
  FrameBeats& beats = LuaContext::Of(L).beats();
  SetGlobal(L, "UpdateBeat", beats.update);
  SetGlobal(L, "LateUpdateBeat", beats.lateUpdate);
  SetGlobal(L, "FixedUpdateBeat", beats.fixedUpdate);
}

}  // namespace tilehaven::lua
