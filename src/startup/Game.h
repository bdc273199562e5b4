// Game: the entry component, whose start routine takes the app from launch to running Lua.
//
// It sits on the entry scene object, which it keeps across scene changes and hands to the
// installed Lua host's prepareEntry when it wakes (the frame-callback component). The start routine
// (a FrameTask started in Start, on this component, so it dies with it) runs these phases, each
// after the previous one: file log and frame rate; resource manager initialisation; the app's
// version provider; the start-up panel under "StartCanvas"; the agreement on first start; the
// Android channel SDK; the app version check (retried after every failure once the user
// dismisses the error panel; a forced update ends the sequence on its panel); readiness of the
// framework project (retried the same way); the full progress bar; the Lua host; one second;
// clean-up of chart children. Destroying the entry object closes the file log.
//
// If the Lua host fails to attach, the routine logs the Lua error and shows the error panel
// instead of waiting for ever; dismissing it ends the app, since Lua starts once per process.
// Behind every error panel the cause also goes to the person as a user notice (the panel's
// text is fixed), and a routine that fails outright (a missing panel template, say) ends the
// app with code 1 and its error, instead of leaving a blank screen.
#pragma once

#include <string>

#include "platform/component.h"
#include "platform/frame_task.h"
#include "platform/handle.h"

namespace tilehaven {
class ComponentFactory;
}  // namespace tilehaven

class ILuaHost;
class StartUpPanel;
struct CheckVersionModel;

class Game : public tilehaven::Component {
 public:
  std::string typeName() const override { return "Game"; }

  // The Lua host, set once it has been attached; none before.
  static tilehaven::Handle<tilehaven::Component> luaClient;
  static ILuaHost* LuaClient();

  static constexpr const char* kFrameworkProject = "OrvoGameLuaFramework";
  // The built-in resources the start routine makes its panels from.
  static constexpr const char* kStartUpPanelResource = "StartUp/StartUpPanel";
  static constexpr const char* kAgreementPanelResource = "StartUp/UserAgreementPanel";

  // The routines of the sequence, each a FrameTask on this component.
  tilehaven::FrameTask<> UserAgreement();
  tilehaven::FrameTask<> InitSDK();
  tilehaven::FrameTask<> CheckAppVersion(tilehaven::Handle<StartUpPanel> startUp);
  tilehaven::FrameTask<> HandleCheckVersion(CheckVersionModel versionModel, tilehaven::Handle<StartUpPanel> startUp);

  static void Register(tilehaven::ComponentFactory& factory);

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  tilehaven::FrameTask<> StartRoutine();
  tilehaven::FrameTask<> MakeFrameworkReady(tilehaven::Handle<StartUpPanel> startUp);
  tilehaven::FrameTask<> StartLua();
  tilehaven::FrameTask<> ReportLuaFailure(std::string failure);
  void RemoveCharts();
};
