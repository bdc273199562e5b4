// The agreement panel's buttons.
#include "startup/UserAgreementPanel.h"

#include <unistd.h>

#include <string>

#include "diagnostics/LogUtil.h"
#include "net/HttpManager.h"
#include "platform/scene_object.h"
#include "platform/services/application.h"
#include "platform/services/preferences.h"
#include "platform/templates/component_factory.h"
#include "platform/templates/serialized_fields.h"
#include "platform/user_notices.h"
#include "startup/AppConfig.h"

// Carries out the agreement panel's buttons. Accepting stores the preference, sets TOF and hides
// the panel; rejecting opens the exit window, which the back button closes again; two further
// buttons open web pages on the configured host. The save is attempted before TOF is set, so code
// that waits for TOF runs after it. A failed save is reported but does not hold up the acceptance
// for this run.
void UserAgreementPanel::OnBtnConfirmClick() {
  tilehaven::Preferences::SetString("notFirstEnterGame", "true");
  if (tilehaven::Status saved = tilehaven::Preferences::Save(); !saved) {
    // Otherwise the person would be asked again at every start without learning why.
    std::string message = saved.error() + "; the agreement will be asked for again at the next start";
    OrvoGameLuaFramework::LogUtil::LogError(message);
    // The notice is posted only when standard error is a terminal; otherwise the log entry alone
    // tells of the failure.
    if (::isatty(STDERR_FILENO) == 1) tilehaven::UserNotices::Post(message);
  }
  TOF = true;
  sceneObject().SetActive(false);
}

void UserAgreementPanel::OnBtnRejectClick() {
  if (tilehaven::SceneObject* window = exitWindow.get()) window->SetActive(true);
}

void UserAgreementPanel::OnBtnBackClick() {
  if (tilehaven::SceneObject* window = exitWindow.get()) window->SetActive(false);
}

void UserAgreementPanel::OnBtnExitGameClick() { tilehaven::Application::Quit(); }

void UserAgreementPanel::OnServiceBtnClick() { HttpManager::OpenUrl(AgreementPage("yhxy")); }

void UserAgreementPanel::OnUserBtnClick() { HttpManager::OpenUrl(AgreementPage("ysxy")); }

// The parts are joined without escaping, so `type` must hold only characters that may stand in a
// query value; an "&" or "#" would change the address's meaning.
std::string UserAgreementPanel::AgreementPage(const std::string& type) {
  return "http://" + AppConfig::agreementHost + "/mj/agreement/?type=" + type;
}

void UserAgreementPanel::Register(tilehaven::ComponentFactory& factory) {
  // Only the exit window comes from the template; TOF is not read from it and so begins as false.
  factory.Register<UserAgreementPanel>("UserAgreementPanel", [](UserAgreementPanel& panel, const tilehaven::SerializedFields& fields) {
    fields.ReadReference("exitWindow", panel.exitWindow);
  });
  factory.RegisterMethod("UserAgreementPanel", "OnBtnConfirmClick", &UserAgreementPanel::OnBtnConfirmClick);
  factory.RegisterMethod("UserAgreementPanel", "OnBtnRejectClick", &UserAgreementPanel::OnBtnRejectClick);
  factory.RegisterMethod("UserAgreementPanel", "OnBtnBackClick", &UserAgreementPanel::OnBtnBackClick);
  factory.RegisterMethod("UserAgreementPanel", "OnBtnExitGameClick", &UserAgreementPanel::OnBtnExitGameClick);
  factory.RegisterMethod("UserAgreementPanel", "OnServiceBtnClick", &UserAgreementPanel::OnServiceBtnClick);
  factory.RegisterMethod("UserAgreementPanel", "OnUserBtnClick", &UserAgreementPanel::OnUserBtnClick);
}
