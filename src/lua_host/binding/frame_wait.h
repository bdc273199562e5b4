// Lua coroutines advanced by the frame scheduler, and the six frame-wait functions.
//
//   StartCoroutine(f, ...)    runs f(...) (or resumes a fresh or suspended coroutine) as a
//                             FrameTask on the frame pump; the first step runs inside the
//                             call; returns the coroutine
//   StopCoroutine(co)         stops it where it waits (true), false when it is not running
//   WaitForSeconds(s)         resumes in the first frame at least s seconds of frame time later
//   WaitForFixedUpdate()      resumes in the next fixed step
//   WaitForEndOfFrame()       resumes after the frame's presentation
//   Yield(waitObject)         resumes once the request or operation is done (checked at once,
//                             then once per frame); Yield() resumes in the next frame
// The waits work only inside a coroutine started with StartCoroutine; a plain coroutine.yield()
// there waits one frame. A Lua error in the coroutine ends it and is reported to the console
// log with its traceback. Stopping the pump (destroying its object) stops every coroutine.
#pragma once

#include <lua.hpp>

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/handle.h"

namespace tilehaven {
class Component;
}

namespace tilehaven::lua {

class LuaContext;

// How a coroutine started with StartObservedCoroutine ends; only the first of the three is
// called, once. Returned sees the function's results on top of the thread's stack; Failed
// gets the message of the Lua error (which still goes to the console log); Stopped comes when
// the coroutine is stopped or its frame pump goes, unless the state is closing.
class CoroutineObserver {
 public:
  virtual ~CoroutineObserver() = default;
  virtual void Returned(lua_State* thread, int results) = 0;
  virtual void Failed(const std::string& message) = 0;
  virtual void Stopped() = 0;
};

class CoroutineScheduler {
 public:
  struct Coroutine;

  explicit CoroutineScheduler(LuaContext& context) : context_(context) {}
  ~CoroutineScheduler();

  // The component the coroutines run on (the frame pump); none stops nothing already running.
  void SetOwner(Handle<Component> owner) { owner_ = std::move(owner); }
  Component* owner() const { return owner_.get(); }
  std::size_t runningCount() const;
  // True while the Lua code of one of these coroutines runs.
  bool resuming() const { return running_ != nullptr; }

 private:
  friend struct CoroutineAccess;
  LuaContext& context_;
  Handle<Component> owner_;
  std::unordered_map<lua_State*, std::weak_ptr<Coroutine>> byThread_;
  Coroutine* running_ = nullptr;  // whose Lua code runs right now
};

// Registers the six globals above.
void RegisterFrameWaitFunctions(lua_State* L);

// StartCoroutine for C++: runs the function (or coroutine) at `first` of L's stack with the
// values above it as arguments, and tells `observer` how it ends. Pushes the thread (Stack: +1).
// Misuse (no frame pump, not a function) throws ScriptError.
void StartObservedCoroutine(lua_State* L, int first, std::shared_ptr<CoroutineObserver> observer);
// StopCoroutine for C++: false when the thread is not running as a scheduled coroutine.
bool StopScheduledCoroutine(lua_State* L, lua_State* thread);

}  // namespace tilehaven::lua
