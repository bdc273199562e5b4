// StartCoroutine and the waits: a Lua coroutine driven by one FrameTask on the frame pump.
#include "lua_host/binding/frame_wait.h"

#include <string>
#include <utility>

#include "lua_host/binding/bound_function.h"
#include "lua_host/binding/lua_context.h"
#include "lua_host/binding/lua_error.h"
#include "lua_host/binding/lua_object.h"
#include "lua_host/binding/lua_ref.h"
#include "lua_host/binding/protected_call.h"
#include "platform/component.h"
#include "platform/engine.h"
#include "platform/frame_task.h"
#include "platform/wait_object.h"

namespace tilehaven::lua {

namespace {

enum class LuaWaitKind { NextFrame, Seconds, EndOfFrame, FixedStep, Object };

struct LuaWait {
  LuaWaitKind kind = LuaWaitKind::NextFrame;
  double seconds = 0;
  std::shared_ptr<const WaitObject> object;
};

}  // namespace

struct CoroutineScheduler::Coroutine {
  std::weak_ptr<LuaContext> context;
  lua_State* thread = nullptr;
  LuaRef threadRef;  // keeps the thread from being collected while it waits
  LuaWait wait;
  TaskHandle task;  // empty during the first step, which runs inside StartTask
  bool stopRequested = false;
  std::shared_ptr<CoroutineObserver> observer;  // told once how it ended
  ~Coroutine();
};

struct CoroutineAccess {
  using Coroutine = CoroutineScheduler::Coroutine;
  static auto& ByThread(CoroutineScheduler& scheduler) { return scheduler.byThread_; }
  static Coroutine*& Running(CoroutineScheduler& scheduler) { return scheduler.running_; }
};

CoroutineScheduler::Coroutine::~Coroutine() {
  std::shared_ptr<LuaContext> live = context.lock();
  if (live == nullptr || live->closing()) return;
  // Its task ended without its function returning or failing: it was stopped.
  if (std::shared_ptr<CoroutineObserver> told = std::move(observer)) told->Stopped();
  auto& byThread = CoroutineAccess::ByThread(live->coroutines());
  if (auto at = byThread.find(thread); at != byThread.end() && at->second.expired()) byThread.erase(at);
}

CoroutineScheduler::~CoroutineScheduler() = default;

std::size_t CoroutineScheduler::runningCount() const {
  std::size_t count = 0;
  for (const auto& [thread, coroutine] : byThread_) count += coroutine.expired() ? 0 : 1;
  return count;
}

namespace {

using Coroutine = CoroutineScheduler::Coroutine;

std::string ErrorValueText(lua_State* thread) {
  if (lua_type(thread, -1) == LUA_TSTRING || lua_type(thread, -1) == LUA_TNUMBER) return lua_tostring(thread, -1);
  return std::string("(error object is a ") + luaL_typename(thread, -1) + " value)";
}

// One step of the Lua coroutine: true when it waits again, false when it finished.
bool Resume(Coroutine& coroutine, int nargs) {
  std::shared_ptr<LuaContext> context = coroutine.context.lock();
  if (context == nullptr || context->closing()) return false;
  Coroutine*& running = CoroutineAccess::Running(context->coroutines());
  Coroutine* outer = std::exchange(running, &coroutine);
  coroutine.wait = LuaWait{};  // a plain coroutine.yield() waits one frame
  int status = lua_resume(coroutine.thread, nargs);
  running = outer;
  if (status == LUA_YIELD) {
    lua_settop(coroutine.thread, 0);
    return true;
  }
  if (status == 0) {
    std::shared_ptr<CoroutineObserver> told = std::move(coroutine.observer);
    // The results stay on the thread for the observer; the settop runs even if it throws.
    struct Clear {
      lua_State* thread;
      ~Clear() { lua_settop(thread, 0); }
    } clear{coroutine.thread};
    if (told != nullptr) told->Returned(coroutine.thread, lua_gettop(coroutine.thread));
    return false;
  }
  // The failed coroutine's stack is not unwound: the traceback shows where it failed.
  std::string message = ErrorValueText(coroutine.thread);
  std::string traceback = Traceback(coroutine.thread, 0);
  lua_settop(coroutine.thread, 0);
  if (std::shared_ptr<CoroutineObserver> told = std::move(coroutine.observer)) told->Failed(message);
  throw LuaError(std::move(message), std::move(traceback));
}

// Parameters by value: they live in the coroutine frame.
FrameTask<> Drive(std::shared_ptr<Coroutine> coroutine, int nargs) {
  while (Resume(*coroutine, nargs) && !coroutine->stopRequested) {
    nargs = 0;
    LuaWait wait = std::move(coroutine->wait);
    switch (wait.kind) {
      case LuaWaitKind::NextFrame: co_await NextFrame{}; break;
      case LuaWaitKind::Seconds: co_await WaitSeconds{wait.seconds}; break;
      case LuaWaitKind::EndOfFrame: co_await EndOfFrame{}; break;
      case LuaWaitKind::FixedStep: co_await NextFixedStep{}; break;
      case LuaWaitKind::Object: co_await wait.object; break;
    }
  }
}

// The thread to run: a new one for a function, or a coroutine that has not started or is
// suspended. Leaves the thread on top of L's stack.
lua_State* ThreadToStart(lua_State* L, int index) {
  if (lua_isfunction(L, index)) {
    lua_State* thread = lua_newthread(L);
    lua_pushvalue(L, index);
    lua_xmove(L, thread, 1);
    return thread;
  }
  if (lua_type(L, index) != LUA_TTHREAD)
    throw ScriptError("bad argument #1 to 'StartCoroutine' (function or coroutine expected, got " + DescribeValue(L, index) + ")");
  lua_State* thread = lua_tothread(L, index);
  lua_Debug frame;
  bool fresh = lua_status(thread) == 0 && lua_getstack(thread, 0, &frame) == 0 && lua_gettop(thread) > 0;
  if (thread == L || (!fresh && lua_status(thread) != LUA_YIELD)) throw ScriptError("StartCoroutine: the coroutine is running or dead");
  lua_pushvalue(L, index);
  return thread;
}

void StartAt(lua_State* L, int first, std::shared_ptr<CoroutineObserver> observer) {
  LuaContext& context = LuaContext::Of(L);
  CoroutineScheduler& scheduler = context.coroutines();
  Component* owner = scheduler.owner();
  // Destroyed but not yet released is the same as gone: nothing will run the coroutine.
  if (owner == nullptr || owner->destroyed()) {
    throw ScriptError(
        "StartCoroutine: no frame pump runs for this Lua state (LuaState::AttachFramePump; its host may have been destroyed)");
  }
  int nargs = lua_gettop(L) - first;
  if (nargs < 0) throw ScriptError("bad argument #1 to 'StartCoroutine' (function or coroutine expected, got no value)");
  lua_State* thread = ThreadToStart(L, first);  // stack: f, args..., thread
  auto& byThread = CoroutineAccess::ByThread(scheduler);
  if (auto at = byThread.find(thread); at != byThread.end() && !at->second.expired()) {
    throw ScriptError("StartCoroutine: the coroutine is already run by the frame scheduler");
  }
  if (!lua_checkstack(thread, nargs + LUA_MINSTACK)) throw ScriptError("StartCoroutine: too many arguments");
  for (int i = first + 1; i <= first + nargs; ++i) lua_pushvalue(L, i);
  lua_xmove(L, thread, nargs);  // stack: f, args..., thread
  auto coroutine = std::make_shared<Coroutine>();
  coroutine->context = context.weak();
  coroutine->thread = thread;
  coroutine->threadRef = LuaRef(L, -1);
  coroutine->observer = std::move(observer);
  byThread[thread] = coroutine;
  coroutine->task = Engine::Current().StartTask(*owner, Drive(coroutine, nargs));
}

int StartCoroutineBody(lua_State* L) {
  StartAt(L, 1, nullptr);
  return 1;
}

bool StopThread(lua_State* L, lua_State* thread) {
  auto& byThread = CoroutineAccess::ByThread(LuaContext::Of(L).coroutines());
  auto at = byThread.find(thread);
  std::shared_ptr<Coroutine> coroutine = at == byThread.end() ? nullptr : at->second.lock();
  bool running = coroutine != nullptr && !coroutine->stopRequested;
  if (running) {
    // A coroutine running right now (stopping itself, or one that resumed it) ends at its next
    // wait; the others end here.
    coroutine->stopRequested = true;
    Engine::Current().StopTask(coroutine->task);
  }
  return running;
}

int StopCoroutineBody(lua_State* L) {
  if (lua_type(L, 1) != LUA_TTHREAD)
    throw ScriptError("bad argument #1 to 'StopCoroutine' (coroutine expected, got " + DescribeValue(L, 1) + ")");
  lua_pushboolean(L, StopThread(L, lua_tothread(L, 1)));
  return 1;
}

// The scheduled coroutine whose code is calling `function`; misuse raises a Lua error.
Coroutine& CallingCoroutine(lua_State* L, const char* function) {
  Coroutine* running = CoroutineAccess::Running(LuaContext::Of(L).coroutines());
  if (running == nullptr || running->thread != L) {
    throw ScriptError(std::string(function) + ": call it inside a coroutine started with StartCoroutine");
  }
  return *running;
}

int WaitForSecondsBody(lua_State* L) {
  Coroutine& coroutine = CallingCoroutine(L, "WaitForSeconds");
  if (lua_type(L, 1) != LUA_TNUMBER)
    throw ScriptError("bad argument #1 to 'WaitForSeconds' (number expected, got " + DescribeValue(L, 1) + ")");
  coroutine.wait.kind = LuaWaitKind::Seconds;
  coroutine.wait.seconds = lua_tonumber(L, 1);
  return 0;
}

int WaitForFixedUpdateBody(lua_State* L) {
  CallingCoroutine(L, "WaitForFixedUpdate").wait.kind = LuaWaitKind::FixedStep;
  return 0;
}

int WaitForEndOfFrameBody(lua_State* L) {
  CallingCoroutine(L, "WaitForEndOfFrame").wait.kind = LuaWaitKind::EndOfFrame;
  return 0;
}

int YieldBody(lua_State* L) {
  Coroutine& coroutine = CallingCoroutine(L, "Yield");
  if (lua_isnoneornil(L, 1)) return 0;  // next frame
  LuaObject* object = ToLuaObject(L, 1);
  std::shared_ptr<const WaitObject> waitObject = object != nullptr ? ToWaitObject(*object) : nullptr;
  if (waitObject == nullptr) {
    throw ScriptError("bad argument #1 to 'Yield' (nothing or a wait object such as a request expected, got " + DescribeValue(L, 1) + ")");
  }
  coroutine.wait.kind = LuaWaitKind::Object;
  coroutine.wait.object = std::move(waitObject);
  return 0;
}

int StartCoroutine(lua_State* L) {
  int results = Guarded(L, [L] { return StartCoroutineBody(L); });
  return results >= 0 ? results : RaiseStoredError(L);
}

int StopCoroutine(lua_State* L) {
  int results = Guarded(L, [L] { return StopCoroutineBody(L); });
  return results >= 0 ? results : RaiseStoredError(L);
}

// The waits register what to wait for, then yield outside of every C++ frame.
template <int (*Body)(lua_State*)>
int Wait(lua_State* L) {
  if (Guarded(L, [L] { return Body(L); }) < 0) return RaiseStoredError(L);
  return lua_yield(L, 0);
}

}  // namespace

void StartObservedCoroutine(lua_State* L, int first, std::shared_ptr<CoroutineObserver> observer) {
  StartAt(L, first, std::move(observer));
}

bool StopScheduledCoroutine(lua_State* L, lua_State* thread) { return StopThread(L, thread); }

void RegisterFrameWaitFunctions(lua_State* L) {
  const luaL_Reg functions[] = {
      {"StartCoroutine", StartCoroutine},
      {"StopCoroutine", StopCoroutine},
      {"WaitForSeconds", Wait<WaitForSecondsBody>},
      {"WaitForFixedUpdate", Wait<WaitForFixedUpdateBody>},
      {"WaitForEndOfFrame", Wait<WaitForEndOfFrameBody>},
      {"Yield", Wait<YieldBody>},
  };
  for (const luaL_Reg& function : functions) {
    lua_pushcfunction(L, function.func);
    lua_setfield(L, LUA_GLOBALSINDEX, function.name);
  }
}

}  // namespace tilehaven::lua
