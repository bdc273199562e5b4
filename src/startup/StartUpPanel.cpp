// The start-up panel: progress, tips and overlays.
#include "startup/StartUpPanel.h"

#include <random>

#include "platform/bundle/asset.h"
#include "platform/engine.h"
#include "platform/scene_object.h"
#include "platform/services/application.h"
#include "platform/services/builtin_resources.h"
#include "platform/templates/component_factory.h"
#include "platform/templates/serialized_fields.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/util/composite_format.h"
#include "resources/requests/ReadyResRequest.h"
#include "startup/AppConfig.h"

using tilehaven::Handle;
using tilehaven::SceneObject;
using tilehaven::Text;

namespace {

// Drives the launch screen. On each update the progress of a running request is first copied into
// targetValue, and then the slider is moved towards it. A separate task, started on enable and
// stopped on disable, picks tips at random. Register binds the widgets as handles and the button
// methods by name, so the template decides what is connected. Handles are tested before they are
// written through, so a missing widget costs its own output and nothing else.
constexpr float kBarSpeed = 0.3f;  // of the bar's range per second

void SetText(const Handle<Text>& label, const std::string& text) {
  if (Text* shown = label.get()) shown->text = text;
}

void SetShown(const Handle<SceneObject>& object, bool shown) {
  if (SceneObject* target = object.get()) target->SetActive(shown);
}

// Looks the path up again on each call; a child that is not found, or one without a Text, is
// skipped, so the rest of the notice still gets filled.
void SetChildText(SceneObject& parent, std::string_view path, const std::string& text) {
  tilehaven::Transform* child = parent.transform().Find(path);
  if (child == nullptr) return;
  if (Text* label = child->sceneObject().GetComponent<Text>()) label->text = text;
}

std::mt19937& Random() {
  // Seeded once, on first use. The generator changes with each draw and has no lock, so keep its
  // callers on one thread.
  static std::mt19937 random{std::random_device{}()};
  return random;
}

}  // namespace

// ---- life-cycle ------------------------------------------------------------------------

void StartUpPanel::Awake() {
  // Whatever visibility and texts the template carries, the overlays start hidden and the download
  // labels blank until a Show method fills them.
  SetShown(errorObj, false);
  SetShown(forceUpdatePanel, false);
  SetShown(updateResPanel, false);
  SetText(text_speed, "");
  SetText(text_size_percent, "");
}

// The handle is kept so that OnDisable stops this very task; enabling the panel again starts a new
// rotation with a fresh pick.
void StartUpPanel::OnEnable() { rotation_ = tilehaven::Engine::Current().StartTask(*this, RotateTips()); }

void StartUpPanel::OnDisable() { tilehaven::Engine::Current().StopTask(rotation_); }

void StartUpPanel::Update() {
  // Pulling comes first so that the bar moves by this frame's target and not by the previous
  // one's.
  PullProgress();
  MoveBar();
}

void StartUpPanel::PullProgress() {
  if (!readyRes) return;
  // A finished request reports progress 1 even when it failed; the bar must stop where the
  // work stopped then, so only a running request's progress is followed.
  if (!readyRes->isDone()) {
    targetValue = readyRes->progress();
    return;
  }
  // A request that fails after reporting 0.6 leaves the target at 0.6. Both outcomes release the
  // request, so later frames return at the first test and no longer overwrite a target set through
  // UpdateProgress(float).
  if (readyRes->error().empty()) targetValue = 1.0f;
  readyRes.reset();
}

void StartUpPanel::MoveBar() {
  tilehaven::Slider* bar = slider_progress.get();
  if (bar == nullptr) return;
  // Without the gradient the bar takes the target directly, downwards too. With it, a target below
  // the current value leaves the bar where it is.
  if (!ProgresGradient) {
    bar->SetValue(targetValue);
  } else if (bar->value() < targetValue) {
    // Scaling by the frame time keeps the speed independent of the frame rate: a 0.02 s frame adds
    // 0.006, and going from 0 to 0.6 takes about 2 seconds.
    bar->SetValue(bar->value() + kBarSpeed * static_cast<float>(tilehaven::Time::deltaTime()));
  }
}

tilehaven::FrameTask<> StartUpPanel::RotateTips() {
  // Tested before each pick because the list is public and may change during a wait; for an empty
  // list, size() - 1 would wrap to the largest size_t. Once the list is found empty the task ends,
  // and tips added later appear only after the panel is enabled again.
  while (!tip_contents.empty()) {
    std::uniform_int_distribution<std::size_t> pick(0, tip_contents.size() - 1);
    SetText(text_tip, tip_contents[pick(Random())]);
    // The value is an interval in seconds, read anew for each wait: 0.5 gives about two picks a
    // second. Picks are independent, so the same tip can come up twice running.
    co_await tilehaven::WaitSeconds{tip_refresh_frequency};
  }
}

// ---- properties --------------------------------------------------------------------------

SceneObject* StartUpPanel::ErrorPanel() const { return errorObj.get(); }
SceneObject* StartUpPanel::UpdateResPanel() const { return updateResPanel.get(); }

// Asks the visible bar and not targetValue, so finished work counts only once the bar has caught
// up. Without a slider the answer is false.
bool StartUpPanel::isProgressFinsh() const {
  const tilehaven::Slider* bar = slider_progress.get();
  return bar != nullptr && bar->value() >= 1.0f;
}

// ---- operations ------------------------------------------------------------------------

void StartUpPanel::OnSliderProgressValueChange(float value) {
  // The cast drops the fraction, so 0.756 shows as 75% and 0.999 as 99%.
  SetText(text_progress, tilehaven::Format("{0}%", static_cast<int>(value * 100.0f)));
}

void StartUpPanel::ShowErrorTip(const std::string& title, const std::string& content) {
  SetShown(errorObj, true);
  SetText(errorPanelTitle, title);
  SetText(errorPanelContent, content);
}

void StartUpPanel::OnBtnExitGameClick() { tilehaven::Application::Quit(); }

void StartUpPanel::OnBtnTryAgainClick() { SetShown(errorObj, false); }

void StartUpPanel::ShowForceUpdatePanel(std::function<void()> action) {
  SetShown(forceUpdatePanel, true);
  // Each call replaces the action stored before.
  onUpdateClick = std::move(action);
}

void StartUpPanel::OnBtnForceUpdateClick() {
  // Calling an empty std::function would throw, hence the test. The click neither hides the panel
  // nor clears the action, so a second click runs it again.
  if (onUpdateClick) onUpdateClick();
}

void StartUpPanel::ShowResUpdatePanel(const std::string& update_date, const std::string& last_update_date,
                                      const std::string& update_message, const std::string& update_size) {
  SceneObject* notice = updateResPanel.get();
  if (notice == nullptr) return;
  using tilehaven::Format;
  SetChildText(*notice, "bg/text_update_notice", Format("{0}.{1}更新公告", AppConfig::app_version, AppConfig::current_res_version));
  SetChildText(*notice, "bg/text_update_date", Format("更新时间:{0}", update_date));
  SetChildText(*notice, "bg/content/text_last_update_date", Format("最后更新日期:{0}", last_update_date));
  SetChildText(*notice, "bg/content/Scroll View/Viewport/Content/Text", update_message);
  SetChildText(*notice, "bg/btn_update/Text", Format("资源更新({0})", update_size));
  notice->SetActive(true);
  // Set in both directions, so a call without a last date hides the line with its caption and a
  // later call with one brings it back.
  if (tilehaven::Transform* label = notice->transform().Find("bg/content/text_last_update_date")) {
    label->sceneObject().SetActive(!last_update_date.empty());
  }
}

void StartUpPanel::OnBtnResUpdateClick() { SetShown(updateResPanel, false); }

void StartUpPanel::ShowNetworkSpeed(const std::string& speedStr, const std::string& downloadedSizeStr, const std::string& allSizeStr) {
  SetText(text_speed, speedStr);
  SetText(text_size_percent, tilehaven::Format("{0}/{1}", downloadedSizeStr, allSizeStr));
  // Hidden only when both sizes are empty, where the label would hold a bare "/"; one known size
  // is enough to show it.
  if (Text* label = text_size_percent.get()) label->sceneObject().SetActive(!downloadedSizeStr.empty() || !allSizeStr.empty());
}

// ---- registration ------------------------------------------------------------------------

namespace {

// A text asset named by its built-in resource path ("StartUp/LoadingTips").
void ReadTextResource(const tilehaven::SerializedFields& fields, std::string_view key, std::shared_ptr<tilehaven::TextAsset>& out) {
  // An empty path leaves `out` as it was, while a path that loads nothing is reported against its
  // key.
  std::string path;
  fields.Read(key, path);
  if (path.empty()) return;
  out = tilehaven::Resources::Load<tilehaven::TextAsset>(path);
  if (out == nullptr) fields.Fail(key, "names \"" + path + "\", which is no built-in text resource");
}

}  // namespace

void StartUpPanel::Register(tilehaven::ComponentFactory& factory) {
  factory.Register<StartUpPanel>("StartUpPanel", [](StartUpPanel& panel, const tilehaven::SerializedFields& fields) {
    fields.ReadReference("slider_progress", panel.slider_progress);
    fields.ReadReference("text_progress", panel.text_progress);
    fields.ReadReference("text_tip", panel.text_tip);
    fields.ReadReference("errorObj", panel.errorObj);
    fields.ReadReference("errorPanelTitle", panel.errorPanelTitle);
    fields.ReadReference("errorPanelContent", panel.errorPanelContent);
    fields.ReadReference("forceUpdatePanel", panel.forceUpdatePanel);
    fields.ReadReference("updateResPanel", panel.updateResPanel);
    fields.ReadReference("text_speed", panel.text_speed);
    fields.ReadReference("text_size_percent", panel.text_size_percent);
    ReadTextResource(fields, "loading_tips", panel.loading_tips);
    fields.Read("tip_refresh_frequency", panel.tip_refresh_frequency);
    fields.Read("tip_contents", panel.tip_contents);
  });
  // The strings are the names by which the template's bindings find these methods, so renaming one
  // means changing the template too.
  factory.RegisterMethod("StartUpPanel", "OnSliderProgressValueChange", &StartUpPanel::OnSliderProgressValueChange);
  factory.RegisterMethod("StartUpPanel", "OnBtnExitGameClick", &StartUpPanel::OnBtnExitGameClick);
  factory.RegisterMethod("StartUpPanel", "OnBtnTryAgainClick", &StartUpPanel::OnBtnTryAgainClick);
  factory.RegisterMethod("StartUpPanel", "OnBtnForceUpdateClick", &StartUpPanel::OnBtnForceUpdateClick);
  factory.RegisterMethod("StartUpPanel", "OnBtnResUpdateClick", &StartUpPanel::OnBtnResUpdateClick);
}
