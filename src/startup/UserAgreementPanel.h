// UserAgreementPanel: asks for the service agreement on first start and records the acceptance.
//
// Accepting saves the preference "notFirstEnterGame" at once, before the start-up sequence sees
// `TOF`, so leaving the app right after accepting never shows the agreement again.
#pragma once

#include <string>

#include "platform/component.h"
#include "platform/handle.h"

namespace tilehaven {
class ComponentFactory;
class SceneObject;
}  // namespace tilehaven

class UserAgreementPanel : public tilehaven::Component {
 public:
  std::string typeName() const override { return "UserAgreementPanel"; }

  tilehaven::Handle<tilehaven::SceneObject> exitWindow;  // shown when the user rejects
  bool TOF = false;                                      // true once accepted

  void OnBtnConfirmClick();
  void OnBtnRejectClick();
  void OnBtnBackClick();
  void OnBtnExitGameClick();
  void OnServiceBtnClick();
  void OnUserBtnClick();

  // "http://{agreementHost}/mj/agreement/?type={type}".
  static std::string AgreementPage(const std::string& type);
  static void Register(tilehaven::ComponentFactory& factory);
};
