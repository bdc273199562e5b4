// LuaState: one Lua state with the standard libraries and the binding layer installed.
//
// The host object that tests and the Lua host build on. Construction opens the standard
// libraries, installs the binding core (context, identity cache, traceback handler), the frame
// beats and the frame-wait functions; the shell's classes are registered on top of it by
// their registration functions (lua_host/bindings). Destruction runs the close hooks, destroys
// the frame pump (which stops the Lua coroutines), then closes the state. Everything runs on
// the main thread.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lua_host/binding/lua_ref.h"
#include "lua_host/binding/lua_value.h"
#include "platform/handle.h"

namespace tilehaven {
class SceneObject;
}

namespace tilehaven::lua {

class LuaContext;
class LuaFramePump;

// Where scripts come from: the state's only loader (require, DoFile). Nothing is read from
// loose files.
class LuaScriptLoader {
 public:
  virtual ~LuaScriptLoader() = default;
  // The bytes of a script (source or precompiled chunk); throws when there is none. `require`
  // asks with the module name's dots turned into "/".
  virtual std::vector<std::uint8_t> ReadFile(const std::string& fileName) = 0;
};

class LuaState {
 public:
  LuaState();
  ~LuaState();
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  lua_State* state() const { return L_; }
  // True while Lua code of this state runs (a call on the main thread or a scheduled
  // coroutine): the state must not be closed then.
  bool running() const;
  LuaContext& context() const { return *context_; }

  // Loads and runs a chunk through the protected call; a Lua error throws LuaError. Messages
  // name the chunk as given ("chunk:3: ...").
  void DoString(std::string_view code, std::string_view chunkName = "chunk");
  // Runs a chunk and converts its first result.
  template <class T>
  T Evaluate(std::string_view code, std::string_view chunkName = "chunk");
  // Runs a script obtained from the loader, named "@" + fileName in messages.
  void DoFile(const std::string& fileName);

  // Makes `loader` the only source of scripts: `require` asks it after package.preload (the
  // searchers of loose files are removed when the state is made).
  void SetScriptLoader(std::unique_ptr<LuaScriptLoader> loader);
  LuaScriptLoader* scriptLoader() const { return loader_.get(); }

  // Globals, read and written raw.
  template <class T>
  T Get(std::string_view globalName);
  template <class T>
  void Set(std::string_view globalName, const T& value);
  LuaFunctionRef GetFunction(std::string_view globalName) const;  // none when not a function
  LuaTableRef GetTable(std::string_view globalName) const;        // none when not a table

  // Adds the frame pump to `host` and keeps that object across scene changes: the beats and the
  // coroutines run on it.
  LuaFramePump& AttachFramePump(SceneObject& host);
  LuaFramePump* framePump() const;

 private:
  void PushGlobal(std::string_view name) const;
  void InstallSearchers();
  static int Searcher(lua_State* L);

  lua_State* L_ = nullptr;
  std::shared_ptr<LuaContext> context_;
  std::unique_ptr<LuaScriptLoader> loader_;
  Handle<LuaFramePump> pump_;
};

template <class T>
T LuaState::Evaluate(std::string_view code, std::string_view chunkName) {
  StackRestore restore(L_);
  std::string text(code);
  LoadChunk(L_, text.data(), text.size(), "=" + std::string(chunkName));
  ProtectedCall(L_, 0, 1);
  try {
    return LuaValue<T>::Get(L_, lua_gettop(L_));
  } catch (const ConversionError& error) {
    throw std::runtime_error("the chunk's result does not convert: " + std::string(error.what()));
  }
}

template <class T>
T LuaState::Get(std::string_view globalName) {
  StackRestore restore(L_);
  PushGlobal(globalName);
  try {
    return LuaValue<T>::Get(L_, lua_gettop(L_));
  } catch (const ConversionError& error) {
    throw std::runtime_error("global '" + std::string(globalName) + "': " + error.what());
  }
}

template <class T>
void LuaState::Set(std::string_view globalName, const T& value) {
  StackRestore restore(L_);
  lua_pushlstring(L_, globalName.data(), globalName.size());
  PushResult<const T&>(L_, value);
  lua_rawset(L_, LUA_GLOBALSINDEX);
}

}  // namespace tilehaven::lua
