// LuaState: creating and closing the state, running chunks, the script loader and the pump.
#include "lua_host/binding/lua_state.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "lua_host/binding/bound_function.h"
#include "lua_host/binding/frame_pump.h"
#include "lua_host/binding/frame_wait.h"
#include "lua_host/binding/guarded_finalizers.h"
#include "lua_host/binding/lua_context.h"
#include "lua_host/binding/lua_object.h"
#include "lua_host/binding/protected_call.h"
#include "platform/scene_object.h"

namespace tilehaven::lua {
namespace {

// Only the address matters: it is a registry key that no other code can produce by accident. The
// constructor stores the LuaState under it and Searcher reads it back.
char kStateKey;

// Out of memory ends the process instead of raising a Lua error: a memory error raised inside
// a C++ body would jump over its destructors. A shell that cannot allocate cannot go on anyway.
void* Allocate(void*, void* block, std::size_t, std::size_t size) {
  // Lua asks for a block to be freed by passing size 0 and expects null back. A new block arrives
  // as a null `block`, which realloc treats like malloc.
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  void* grown = std::realloc(block, size);
  if (grown == nullptr) {
    std::fputs("tilehaven: out of memory in the Lua state\n", stderr);
    std::abort();
  }
  return grown;
}

// Lua calls this for an error raised outside any protected call. Lua 5.1 would exit the process if
// it returned, so it aborts with the message instead.
int Panic(lua_State* L) {
  std::fprintf(stderr, "tilehaven: unprotected Lua error: %s\n", lua_tostring(L, -1));
  std::abort();
}

}  // namespace

LuaState::LuaState() {
  L_ = lua_newstate(Allocate, nullptr);
  if (L_ == nullptr) throw std::runtime_error("cannot create a Lua state");
  lua_atpanic(L_, Panic);
  luaL_openlibs(L_);
  // Has to follow luaL_openlibs, which sets the standard newproxy global and would overwrite a
  // replacement installed earlier.
  InstallGuardedNewproxy(L_);
  context_ = std::make_shared<LuaContext>(L_);
  LuaContext::Install(L_, context_);
  lua_pushlightuserdata(L_, &kStateKey);
  // A raw pointer is enough because LuaState can be neither copied nor moved, and the registry
  // goes away in its destructor.
  lua_pushlightuserdata(L_, this);
  lua_rawset(L_, LUA_REGISTRYINDEX);
  InstallTracebackHandler(L_);
  PushTracebackHandler(L_);
  context_->tracebackRef = luaL_ref(L_, LUA_REGISTRYINDEX);  // the same handler, by number for calls
  InstallObjectSupport(L_, *context_);
  RegisterFrameBeats(L_);
  RegisterFrameWaitFunctions(L_);
  InstallSearchers();
  // Leaves the main stack empty, the case in which LuaRef::PushForCall skips lua_checkstack.
  lua_settop(L_, 0);
}

LuaState::~LuaState() {
  // The order matters. Hooks run while the state is still fully usable, and the pump goes before
  // the closing mark. From MarkClosing on, LuaRef::Dispose no longer touches the registry, which
  // lua_close is about to free. lua_close also runs the remaining finalizers, so the context is
  // let go only after it.
  context_->RunCloseHooks();
  context_->ClearEventSlots();                                    // C++ events may outlive the state: their Lua handlers may not
  if (LuaFramePump* pump = pump_.get()) DestroyImmediate(*pump);  // stops the coroutines
  context_->MarkClosing();
  lua_close(L_);
  context_.reset();
}

void LuaState::DoString(std::string_view code, std::string_view chunkName) {
  StackRestore restore(L_);
  // The "=" prefix makes Lua print the name as it stands, as in "chunk:3:", rather than in the
  // [string "..."] form.
  LoadChunk(L_, code.data(), code.size(), "=" + std::string(chunkName));
  ProtectedCall(L_, 0, 0);
}

void LuaState::DoFile(const std::string& fileName) {
  // The name reaches the loader unchanged: unlike require, DoFile turns no dots into slashes.
  if (loader_ == nullptr) throw std::logic_error("DoFile(\"" + fileName + "\"): no script loader is set");
  std::vector<std::uint8_t> bytes = loader_->ReadFile(fileName);
  StackRestore restore(L_);
  LoadChunk(L_, reinterpret_cast<const char*>(bytes.data()), bytes.size(), "@" + fileName);
  ProtectedCall(L_, 0, 0);
}

// package.loaders entry: asks the loader for the module. Stack: module name.
int LuaState::Searcher(lua_State* L) {
  // C++ exceptions must not cross Lua's C frames, and a Lua error would jump over C++ destructors.
  // So the body runs inside Guarded, and a negative result raises the error only after the
  // lambda's strings and vectors are gone.
  int results = Guarded(L, [L] {
    lua_pushlightuserdata(L, &kStateKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* self = static_cast<LuaState*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    // lua_tostring returns null for a table or a boolean, and std::string cannot be built from
    // null.
    if (lua_type(L, 1) != LUA_TSTRING) throw ScriptError("require: the module name must be a string");
    std::string fileName = lua_tostring(L, 1);
    if (self->loader_ == nullptr) throw ScriptError("require '" + fileName + "': no script loader is set for this Lua state");
    // "ui.panel" becomes "ui/panel" for the loader and the chunk name, while the error above still
    // shows the name as the script wrote it.
    for (char& c : fileName) c = c == '.' ? '/' : c;
    std::vector<std::uint8_t> bytes = self->loader_->ReadFile(fileName);
    LoadChunk(L, reinterpret_cast<const char*>(bytes.data()), bytes.size(), "@" + fileName);
    // The one result is the loaded chunk; require calls it and keeps what it returns.
    return 1;
  });
  return results >= 0 ? results : RaiseStoredError(L);
}

void LuaState::SetScriptLoader(std::unique_ptr<LuaScriptLoader> loader) { loader_ = std::move(loader); }

void LuaState::InstallSearchers() {
  StackRestore restore(L_);
  // package.loaders = { preload searcher, our searcher }: nothing comes from loose files.
  lua_getglobal(L_, "package");
  lua_getfield(L_, -1, "loaders");
  // Entry 1 of the standard list is the preload searcher. After the insert the stack is package,
  // old loaders, new table, searcher, so index -2 is the new table.
  lua_rawgeti(L_, -1, 1);
  lua_newtable(L_);
  lua_insert(L_, -2);
  lua_rawseti(L_, -2, 1);
  lua_pushcfunction(L_, Searcher);
  lua_rawseti(L_, -2, 2);
  // With package, old loaders and the new table on the stack, -3 is package. Lua 5.1 reads
  // package.loaders on every require, so the swap takes effect at once.
  lua_setfield(L_, -3, "loaders");
}

void LuaState::PushGlobal(std::string_view name) const {
  lua_pushlstring(L_, name.data(), name.size());
  // A raw read runs no __index of the globals table, so it needs no protected call; an unset
  // global gives nil.
  lua_rawget(L_, LUA_GLOBALSINDEX);
}

LuaFunctionRef LuaState::GetFunction(std::string_view globalName) const {
  StackRestore restore(L_);
  PushGlobal(globalName);
  return lua_isfunction(L_, -1) ? LuaFunctionRef(L_, -1) : LuaFunctionRef();
}

LuaTableRef LuaState::GetTable(std::string_view globalName) const {
  StackRestore restore(L_);
  PushGlobal(globalName);
  return lua_istable(L_, -1) ? LuaTableRef(L_, -1) : LuaTableRef();
}

LuaFramePump& LuaState::AttachFramePump(SceneObject& host) {
  // Tested before the host is touched, so a refused call leaves it unchanged.
  if (pump_.alive()) throw std::logic_error("AttachFramePump: the Lua state has a frame pump already");
  host.KeepAcrossSceneChanges();
  LuaFramePump& pump = host.AddComponent<LuaFramePump>(context_);
  pump_ = pump.handle<LuaFramePump>();
  context_->coroutines().SetOwner(pump.handle<Component>());
  return pump;
}

LuaFramePump* LuaState::framePump() const { return pump_.get(); }

bool LuaState::running() const {
  lua_Debug frame;
  // Level 0 exists only while a function is active on the main thread. A coroutine resumed from
  // C++ has its own call stack, so the context is asked about those.
  return lua_getstack(L_, 0, &frame) != 0 || context_->coroutines().resuming();
}

}  // namespace tilehaven::lua
