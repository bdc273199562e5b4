// ILuaHost: the Lua host as the start-up sequence sees it, and how the shell installs one.
//
// The start routine adds the host to the entry object once the framework project is ready
// (attaching runs the entry script and "Main" inside that call), then waits until the host is
// ready. The host is a component implementing this interface; which one is the shell's choice:
// it installs a LuaHostInstaller before the entry scene starts (tests install doubles).
//
// A host that fails to attach reports it through attachError(); it never becomes ready then,
// and the start routine shows an error instead of waiting for ever.
#pragma once

#include <functional>
#include <string>

namespace tilehaven {
class Component;
class SceneObject;
}  // namespace tilehaven

class ILuaHost {
 public:
  virtual ~ILuaHost() = default;
  // True once the Lua entry function has returned.
  virtual bool IsInitFinished() const = 0;
  // Why attaching failed (the Lua error with its traceback); empty while all is well.
  virtual std::string attachError() const = 0;
};

struct LuaHostInstaller {
  // Adds the host component to the entry object; the component must implement ILuaHost.
  std::function<tilehaven::Component&(tilehaven::SceneObject& entry)> attach;
  // Adds what the host needs on the entry object from its first frame on (the frame
  // callbacks), when the entry object wakes; may be empty.
  std::function<void(tilehaven::SceneObject& entry)> prepareEntry;
};

// Process-wide; none installed means the routine cannot start Lua and says so. The process
// reset removes it.
void InstallLuaHost(LuaHostInstaller installer);
const LuaHostInstaller& InstalledLuaHost();
