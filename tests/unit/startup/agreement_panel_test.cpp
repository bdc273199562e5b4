// The agreement panel: accepting is saved before anyone sees TOF, rejecting asks again, and the
// agreement pages open on the build's agreement host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel_fixture.h"
#include "platform/services/application.h"
#include "platform/services/preferences.h"
#include "platform/ui/pointer.h"
#include "platform/ui/ui_snapshot.h"
#include "startup/AppConfig.h"
#include "startup/UserAgreementPanel.h"

namespace startup_test {
namespace {

class AgreementPanelTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    panel = &Build<UserAgreementPanel>("StartUp/UserAgreementPanel");
    tilehaven::Application::SetOpenUrlHandler([this](const std::string& url) { opened.push_back(url); });
  }
  void Press(const std::string& path) { tilehaven::Pointer::Click(Child(*panel, path)); }

  UserAgreementPanel* panel = nullptr;
  std::vector<std::string> opened;
};

TEST_F(AgreementPanelTest, AcceptingStoresThePreferenceOnDiskAndHidesThePanel) {
  EXPECT_FALSE(panel->TOF);
  Press("btn_confirm");
  EXPECT_TRUE(panel->TOF);
  EXPECT_FALSE(panel->sceneObject().activeSelf());
  // As after a crash right now: the store is read back from its file.
  tilehaven::Preferences::Reset();
  EXPECT_EQ(tilehaven::Preferences::GetString("notFirstEnterGame"), "true");
}

TEST_F(AgreementPanelTest, RejectingShowsTheExitWindowWhichGoesBackOrQuits) {
  EXPECT_FALSE(panel->exitWindow->activeSelf());
  Press("btn_reject");
  EXPECT_TRUE(panel->exitWindow->activeSelf());
  Press("exitWindow/btn_back");
  EXPECT_FALSE(panel->exitWindow->activeSelf());
  EXPECT_FALSE(panel->TOF);
  Press("btn_reject");
  Press("exitWindow/btn_exit");
  EXPECT_EQ(tilehaven::Application::quitRequested(), 0);
  EXPECT_FALSE(tilehaven::Preferences::HasKey("notFirstEnterGame"));
}

TEST_F(AgreementPanelTest, TheExitWindowBlocksTheButtonsBeneathIt) {
  Press("btn_reject");
  // Beside the window: its centre lies outside the exit window, but the window is modal.
  Press("btn_confirm");
  Press("btn_service");
  EXPECT_FALSE(panel->TOF) << "同意 was pressed through the reject confirmation";
  EXPECT_TRUE(opened.empty());
  tilehaven::UiSnapshot snapshot = tilehaven::TakeUiSnapshot();
  for (const tilehaven::SnapshotElement& element : snapshot.elements) {
    if (element.kind == tilehaven::ElementKind::Button) {
      bool inside = element.path.find("/exitWindow/") != std::string::npos;
      EXPECT_EQ(element.pressable, inside) << element.path;
    }
  }
  Press("exitWindow/btn_back");
  Press("btn_confirm");
  EXPECT_TRUE(panel->TOF) << "once the window is gone, the panel takes presses again";
}

TEST_F(AgreementPanelTest, TheAgreementPagesOpenOnTheAgreementHost) {
  AppConfig::agreementHost = "Agreement.Example.com:8080";
  Press("btn_service");
  Press("btn_privacy");
  EXPECT_EQ(opened, (std::vector<std::string>{"http://agreement.example.com:8080/mj/agreement/?type=yhxy",
                                              "http://agreement.example.com:8080/mj/agreement/?type=ysxy"}));
}

}  // namespace
}  // namespace startup_test
