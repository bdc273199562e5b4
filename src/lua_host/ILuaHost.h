// ILuaHost: what the start-up sequence needs to know of a Lua host component.
//
// A host that fails to attach reports it through attachError(); it never becomes ready then.
#pragma once

#include <string>

class ILuaHost {
 public:
  virtual ~ILuaHost() = default;
  // True once the Lua entry function has returned.
  virtual bool IsInitFinished() const = 0;
  // Why attaching failed (the Lua error with its traceback); empty while all is well.
  virtual std::string attachError() const = 0;
};
