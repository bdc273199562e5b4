// Overload dispatch of bound functions and the raising half of the trampoline rule.
#include "lua_host/binding/bound_function.h"

#include <string>

#include "lua_host/binding/lua_context.h"
#include "lua_host/binding/lua_object.h"

namespace tilehaven::lua {

// Turns a call from Lua into a call of a bound C++ form, and a C++ exception into a Lua error.
// CallBoundFunction takes its BoundFunction from upvalue 1, Dispatch resolves self and picks the
// form, and a failure is written as text to the context's pendingError. RaiseStoredError then
// reads and clears that text, so storing and raising belong together in this order.
ScriptError NilIndexError(const std::string& member) { return ScriptError("attempt to index " + member + " on a nil value"); }

namespace {

void* ResolveSelf(lua_State* L, const BoundFunction& function) {
  LuaObject* object = ToLuaObject(L, 1);
  if (object == nullptr) {
    if (lua_isnoneornil(L, 1)) throw NilIndexError(function.name);
    throw ScriptError("bad self to '" + function.fullName + "' (" + function.owner->fullName + " expected, got " + DescribeValue(L, 1) +
                      "; call methods with ':')");
  }
  // Checked before the cast, so a destroyed object is reported as nil whatever its class is.
  if (!object->alive()) throw NilIndexError(function.name);
  void* self = CastToClass(*object, function.owner);
  if (self == nullptr) {
    throw ScriptError("bad self to '" + function.fullName + "' (" + function.owner->fullName + " expected, got " + object->cls->fullName +
                      ")");
  }
  return self;
}

int Dispatch(lua_State* L, const BoundFunction& function) {
  int top = lua_gettop(L);
  void* self = nullptr;
  int first = 1;
  if (function.kind == FunctionKind::Method) {
    self = ResolveSelf(L, function);
    first = 2;
  }
  // Three stack values give a method first = 2 and count = 2, but a static function count = 3.
  int count = top - first + 1;
  if (function.singleForm()) {
    const Form& form = *function.forms.front();
    // Types are not matched on this path: a wrong one surfaces as a ConversionError from Call,
    // which can name the argument.
    if (count != form.maxArgs) throw ScriptError("no overload for method takes '" + std::to_string(count) + "' arguments");
    return form.Call(L, self, first, count);
  }
  for (const auto& form : function.forms) {
    // Registration order decides when several forms fit, so a more specific form has to be
    // registered before a broader one.
    if (count >= form->minArgs && count <= form->maxArgs && form->Matches(L, first, count)) return form->Call(L, self, first, count);
  }
  if (function.kind == FunctionKind::Constructor) throw ScriptError("invalid arguments to ctor method: " + function.fullName);
  throw ScriptError("invalid arguments to method: " + function.fullName);
}

void StoreFailure(lua_State* L, const BoundFunction& function) noexcept {
  try {
    throw;
  } catch (const ConversionError& error) {
    int first = function.kind == FunctionKind::Method ? 2 : 1;
    try {
      // For a method, stack index 3 becomes 3 - 2 + 1 = argument 2, the number the Lua caller
      // counts.
      function.context->pendingError =
          "bad argument #" + std::to_string(error.index() - first + 1) + " to '" + function.fullName + "' (" + error.what() + ")";
    } catch (...) {
      // Building the text can itself throw, for example when memory runs out; that newer exception
      // is then stored.
      StoreCurrentException(L);
    }
  } catch (...) {
    StoreCurrentException(L);
  }
}

}  // namespace

// The try block lives here, but no object with a destructor is alive when lua_error runs: the
// exception is gone with its catch block.
int CallBoundFunction(lua_State* L) {
  auto* function = static_cast<const BoundFunction*>(lua_touserdata(L, lua_upvalueindex(1)));
  int results;
  try {
    results = Dispatch(L, *function);
  } catch (...) {
    StoreFailure(L, *function);
    results = -1;
  }
  return results >= 0 ? results : RaiseStoredError(L);
}

void PushBoundFunction(lua_State* L, BoundFunction& function) {
  // The closure holds just the address, so the BoundFunction has to outlive it.
  lua_pushlightuserdata(L, &function);
  lua_pushcclosure(L, CallBoundFunction, 1);
}

void StoreCurrentException(lua_State* L) noexcept {
  LuaContext* context = LuaContext::Find(L);
  if (context == nullptr) return;
  try {
    try {
      throw;
    } catch (const ConversionError& error) {
      context->pendingError = "bad argument #" + std::to_string(error.index()) + " (" + error.what() + ")";
    } catch (const std::exception& error) {
      context->pendingError = error.what();
    } catch (...) {
      context->pendingError = "unknown C++ exception";
    }
  } catch (...) {
    // Copying the text failed. Clearing needs no memory, and the error then raised carries just
    // the position.
    context->pendingError.clear();
  }
}

int RaiseStoredError(lua_State* L) {
  LuaContext* context = LuaContext::Find(L);
  // Pushed first, so that lua_concat puts the position before the message.
  luaL_where(L, 1);
  if (context != nullptr) {
    lua_pushlstring(L, context->pendingError.data(), context->pendingError.size());
    context->pendingError.clear();
  } else {
    lua_pushliteral(L, "C++ failure in a state without the binding layer");
  }
  lua_concat(L, 2);
  return lua_error(L);
}

}  // namespace tilehaven::lua
