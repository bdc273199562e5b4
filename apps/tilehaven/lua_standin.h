// A stand-in for the Lua host until the real one (LuaBundleClient) is built into the shell.
//
// It does what can be checked without a Lua state: it reads the entry script "Main" from the
// framework project's "lua" bundle in the data directory (the copy the start-up sequence has
// just made ready), logs its size and first line, shows a small hall panel with an exit button
// ("StartCanvas/HallPanel/btn_exit") and reports itself ready. The setting "lua.standin" makes
// it fail to attach ("fail") or never get ready ("never"), for tests of the start-up sequence.
#pragma once

#include <string>

#include "platform/component.h"
#include "startup/ILuaHost.h"

class AppSettings;

namespace tilehaven::cli {

class LuaHostStandIn : public Component, public ILuaHost {
 public:
  enum class Mode { Ready, Fail, Never };

  std::string typeName() const override { return "LuaHostStandIn"; }
  bool IsInitFinished() const override { return initFinished_; }
  std::string attachError() const override { return error_; }

  // Installs it as the shell's Lua host; `mode` from the setting "lua.standin".
  static void Install(Mode mode);
  // "ready", "fail", "never"; throws std::invalid_argument naming the text otherwise.
  static Mode ParseMode(const std::string& text);

 protected:
  void Awake() override;
  void OnApplicationQuit() override;

 private:
  void RunEntryScript();
  void ShowHall(const std::string& info);

  bool initFinished_ = false;
  std::string error_;
};

}  // namespace tilehaven::cli
