// StartUpPanel: the launch screen's progress bar, tip line and overlay panels.
//
// The bar moves towards `targetValue`, which follows a readiness request's progress (or a value
// set by Lua): smoothly at 0.3 per second, never downwards by itself, so a full bar takes at
// least 3.3 seconds and the start-up sequence waits for it before Lua starts. The overlays are
// the error panel (retry hides it, which the start-up sequence takes as its signal to retry;
// exit quits), the forced-update panel and the resource-update notice. Widgets and button
// bindings come from the template "StartUp/StartUpPanel"; this code only shows, hides and fills.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/frame_task.h"
#include "platform/handle.h"

namespace tilehaven {
class ComponentFactory;
class SceneObject;
class Slider;
class Text;
class TextAsset;
}  // namespace tilehaven

namespace OrvoABManager {
class ReadyResRequest;
}  // namespace OrvoABManager

class StartUpPanel : public tilehaven::Component {
 public:
  std::string typeName() const override { return "StartUpPanel"; }

  // ---- set in the template ----
  tilehaven::Handle<tilehaven::Slider> slider_progress;
  tilehaven::Handle<tilehaven::Text> text_progress;
  tilehaven::Handle<tilehaven::Text> text_tip;
  tilehaven::Handle<tilehaven::SceneObject> errorObj;
  tilehaven::Handle<tilehaven::Text> errorPanelTitle;
  tilehaven::Handle<tilehaven::Text> errorPanelContent;
  tilehaven::Handle<tilehaven::SceneObject> forceUpdatePanel;
  tilehaven::Handle<tilehaven::SceneObject> updateResPanel;
  tilehaven::Handle<tilehaven::Text> text_speed;
  tilehaven::Handle<tilehaven::Text> text_size_percent;
  // A tips text for Lua, a built-in resource the template names; the panel does not read it.
  std::shared_ptr<tilehaven::TextAsset> loading_tips;
  float tip_refresh_frequency = 0.5f;
  std::vector<std::string> tip_contents;

  // ---- state ----
  bool ProgresGradient = true;
  float targetValue = 0.0f;
  // The progress source; dropped once it is done.
  std::shared_ptr<OrvoABManager::ReadyResRequest> readyRes;
  std::function<void()> onUpdateClick;

  tilehaven::SceneObject* ErrorPanel() const;
  tilehaven::SceneObject* UpdateResPanel() const;
  bool isProgressFinsh() const;

  void UpdateProgress(float progress) { targetValue = progress; }
  void UpdateProgress(std::shared_ptr<OrvoABManager::ReadyResRequest> request) { readyRes = std::move(request); }
  void UpdateTips(const std::string& tip) { (void)tip; }
  void OnSliderProgressValueChange(float value);
  void ShowErrorTip(const std::string& title, const std::string& content);
  void OnBtnExitGameClick();
  void OnBtnTryAgainClick();
  void ShowForceUpdatePanel(std::function<void()> action);
  void OnBtnForceUpdateClick();
  void ShowResUpdatePanel(const std::string& update_date, const std::string& last_update_date, const std::string& update_message,
                          const std::string& update_size);
  void OnBtnResUpdateClick();
  void ShowNetworkSpeed(const std::string& speedStr, const std::string& downloadedSizeStr, const std::string& allSizeStr);

  // Its template fields and button methods, for the component factory.
  static void Register(tilehaven::ComponentFactory& factory);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void PullProgress();
  void MoveBar();
  tilehaven::FrameTask<> RotateTips();

  tilehaven::TaskHandle rotation_;
};
