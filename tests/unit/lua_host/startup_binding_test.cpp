// The start-up classes from Lua: channel numbers, app settings, device texts and the start-up
// panel built from the sample app's template.
#include <gtest/gtest.h>

#include <stdexcept>

#include "lua_fixture.h"
#include "platform/bundle/tree_assets.h"
#include "platform/services/app_paths.h"
#include "platform/services/builtin_resources.h"
#include "platform/templates/component_factory.h"
#include "platform/templates/template_instantiator.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "resources/requests/ReadyResRequest.h"
#include "startup/AppConfig.h"
#include "startup/DeviceInfoUtil.h"
#include "startup/StartUpPanel.h"
#include "startup/startup_component_types.h"
#include "support/test_paths.h"

namespace tilehaven {
namespace {

class StartupBindingTest : public test::ShellLuaTest {};

TEST_F(StartupBindingTest, AppChannelNamesTheChannelNumbers) {
  EXPECT_EQ(Eval<int>("AppChannel.Offical:ToInt()"), 6001);
  // Each name goes to its number and back through IntToEnum. A mismatch would put 'false' into the
  // list; the 0 of Quick still prints as 0, because zero counts as true in Lua.
  Run(R"(
    numbers = {}
    for _, name in ipairs({'Offical', 'Apple', 'Oppo', 'Vivo', 'Huawei', 'Xiaomi', 'Tencent', 'Douyin', 'Kuaishou', 'Quick', 'UC'}) do
      numbers[#numbers + 1] = tostring(AppChannel.IntToEnum(AppChannel[name]:ToInt()) == AppChannel[name] and AppChannel[name]:ToInt())
    end
    numbers = table.concat(numbers, ' ')
  )");
  EXPECT_EQ(lua->Get<std::string>("numbers"), "6001 6002 23 17 24 15 32 1058 642 0 6003");
  EXPECT_EQ(ErrorOf("AppChannel.Quick = 1"), "'Quick' of AppChannel is read-only");
}

// Checks both directions: values set in C++ are read by Lua, and values written by Lua land in the
// same static C++ fields, with no copy to keep in step.
TEST_F(StartupBindingTest, AppConfigSettingsAreSharedWithTheShell) {
  AppConfig::url = "http://127.0.0.1:9/v1";
  // version is text while game_id is a number, though both read as 2 here.
  EXPECT_EQ(Eval<std::string>("AppConfig.url .. ' ' .. AppConfig.app_version .. ' ' .. AppConfig.version"),
            "http://127.0.0.1:9/v1 1.0.0 2");
  EXPECT_EQ(Eval<int>("AppConfig.game_id"), 2);
  EXPECT_EQ(Eval<std::string>("AppConfig.deviceId"), AppConfig::deviceId());
  EXPECT_TRUE(Eval<bool>("AppConfig.New() ~= nil"));

  // Numbers and texts are both written, so each kind of field is converted on its way to C++; Oppo
  // arrives as 23.
  Run(R"(
    AppConfig.channel = AppChannel.Oppo:ToInt()
    AppConfig.os_type = 1
    AppConfig.current_res_version = '12'
    AppConfig.app_version = '1.2.0'
    AppConfig.version = '3'
    AppConfig.url = 'http://127.0.0.1:8/v2'
  )");
  EXPECT_EQ(AppConfig::channel, 23);
  EXPECT_EQ(AppConfig::os_type, 1);
  EXPECT_EQ(AppConfig::current_res_version, "12");
  EXPECT_EQ(AppConfig::app_version, "1.2.0");
  EXPECT_EQ(AppConfig::version, "3");
  EXPECT_EQ(AppConfig::url, "http://127.0.0.1:8/v2");

  // Both writes are refused, but the wording differs: deviceId is reported as a property, game_id
  // in the same form as the AppChannel names above.
  EXPECT_EQ(ErrorOf("AppConfig.deviceId = 'x'"), "property 'deviceId' of AppConfig is read-only");
  EXPECT_EQ(ErrorOf("AppConfig.game_id = 3"), "'game_id' of AppConfig is read-only");
}

// The component is reached through an instance, while the device texts belong to the class: Lua
// writes them on DeviceInfoUtil itself and C++ reads them as statics.
TEST_F(StartupBindingTest, DeviceInfoUtilIsAComponentWithSharedDeviceTexts) {
  lua->Set("device", &host->AddComponent<DeviceInfoUtil>());
  lua->Set("hostObject", host);
  Run("device:Init(); DeviceInfoUtil.imei = '860000000000001'; DeviceInfoUtil.oaid = 'oaid-1'");
  EXPECT_EQ(DeviceInfoUtil::imei, "860000000000001");
  EXPECT_EQ(DeviceInfoUtil::oaid, "oaid-1");
  // GetComponent accepts the class as well as a name. Two lookups of one component compare equal
  // in Lua, and device.name is the name of the object it sits on, the fixture's host.
  EXPECT_TRUE(Eval<bool>("device == hostObject:GetComponent(DeviceInfoUtil) and device.name == 'LuaHost'"));
}

// Builds the panel from the sample app's real template, so its fields are wired as the template
// describes and not by the test.
class StartUpPanelBindingTest : public test::ShellLuaTest {
 protected:
  void SetUp() override {
    ShellLuaTest::SetUp();
    // Data and cache go to a temporary folder, while built-in resources come from the source tree.
    // Both roots and the component types must be set before the template is loaded and
    // instantiated.
    AppPaths::Set({folder.path() / "data", folder.path() / "builtin", folder.path() / "cache"});
    BuiltInResources::SetRoot(test::SourceDir() / "sample" / "app" / "resources");
    RegisterStartupComponentTypes(ComponentFactory::Global());
    auto panelTemplate = Resources::Load<ObjectTemplate>("StartUp/StartUpPanel");
    if (!panelTemplate) throw std::runtime_error("no built-in StartUp/StartUpPanel");
    InstantiateResult built = InstantiateTemplate(panelTemplate->document(), nullptr, "StartUp/StartUpPanel");
    ASSERT_TRUE(built.ok()) << built.error;
    // The panel belongs to the object that was just built; this pointer and the Lua global only
    // refer to it.
    panel = built.root->GetComponent<StartUpPanel>();
    lua->Set("panel", panel);
  }
  test::TemporaryFolder folder;
  StartUpPanel* panel = nullptr;
};

// Walks one panel through its states in order, and later steps rely on earlier ones: the error
// panel opened here is closed by the retry button below, and request is kept as a global for the
// second script.
TEST_F(StartUpPanelBindingTest, LuaDrivesTheBarTheOverlaysAndTheLabels) {
  // With ProgresGradient off the bar takes its value without easing, so a single frame is enough
  // to find exactly 0.25. The forced-update handler is called by the button method, which makes
  // clicks 1.
  Run(R"(
    panel.ProgresGradient = false
    panel:UpdateProgress(0.25)
    request = OrvoABManager.ReadyResRequest.New()
    clicks = 0
    panel:ShowForceUpdatePanel(function() clicks = clicks + 1 end)
    panel:OnBtnForceUpdateClick()
    panel:ShowErrorTip('网络错误', '请重试')
    panel:ShowNetworkSpeed('1.2MB/s', '3MB', '10MB')
    panel:UpdateTips('ignored')
  )");
  Frames(1);
  EXPECT_EQ(panel->slider_progress->value(), 0.25f);
  EXPECT_EQ(lua->Get<int>("clicks"), 1);
  EXPECT_TRUE(Eval<bool>("panel.ErrorPanel.activeSelf"));
  EXPECT_EQ(panel->errorPanelTitle->text, "网络错误");
  // The label joins the second and third arguments with a slash; the speed is not part of it.
  EXPECT_EQ(panel->text_size_percent->text, "3MB/10MB");

  // UpdateProgress takes a request as well as a number, and the request is kept in readyRes.
  Run("panel:UpdateProgress(request); panel:OnBtnTryAgainClick()");
  // Compares addresses: the panel and the script share one request object, not two equal ones.
  EXPECT_EQ(panel->readyRes.get(), lua->Get<std::shared_ptr<OrvoABManager::ReadyResRequest>>("request").get());
  EXPECT_FALSE(Eval<bool>("panel.ErrorPanel.activeSelf"));

  Run("panel:UpdateProgress(1.0)");
  // The request from the step above is let go before the frame, so the finish has to come from the
  // plain value 1.0.
  panel->readyRes.reset();
  Frames(1);
  EXPECT_TRUE(Eval<bool>("panel.isProgressFinsh and panel.ProgresGradient == false"));
  // The update panel is shown by one call and hidden by its own button, with no frame needed in
  // between.
  Run("panel:ShowResUpdatePanel('2026-12-23', '', '修复', '2MB')");
  EXPECT_TRUE(Eval<bool>("panel.UpdateResPanel.activeSelf"));
  Run("panel:OnBtnResUpdateClick()");
  EXPECT_FALSE(Eval<bool>("panel.UpdateResPanel.activeSelf"));
}

// The template sets loading_tips, and Lua can read, clear and replace it. The script keeps the
// asset in tips before assigning nil, so that the same one can be put back.
TEST_F(StartUpPanelBindingTest, TheLoadingTipsAreTheTextAssetTheTemplateNames) {
  EXPECT_EQ(Eval<std::string>("tostring(panel.loading_tips)"), "LoadingTips (TextAsset)");
  // The pattern takes the text up to the first line break, so only the first tip is compared.
  EXPECT_EQ(Eval<std::string>("panel.loading_tips.text:match('^[^\\n]*')"), "小提示:杠上开花可以多得番数");
  EXPECT_TRUE(Eval<bool>("panel.loading_tips.bytes == panel.loading_tips.text"));
  Run("tips = panel.loading_tips; panel.loading_tips = nil");
  EXPECT_EQ(panel->loading_tips, nullptr);
  Run("panel.loading_tips = tips");
  EXPECT_EQ(panel->loading_tips->name(), "LoadingTips");
  // nil is accepted but a string is not: the property wants the asset itself and not its text.
  EXPECT_EQ(ErrorOf("panel.loading_tips = 'text'"),
            "bad value for property 'loading_tips' of StartUpPanel (Engine.TextAsset expected, got string 'text')");
}

TEST_F(StartUpPanelBindingTest, MisuseRaisesTheBindingErrors) {
  // UpdateProgress has a form for a number and one for a request; 'half' fits neither, so the
  // error names the method and not one argument.
  EXPECT_EQ(ErrorOf("panel:UpdateProgress('half')"), "invalid arguments to method: StartUpPanel.UpdateProgress");
  EXPECT_EQ(ErrorOf("panel.isProgressFinsh = true"), "property 'isProgressFinsh' of StartUpPanel is read-only");
  EXPECT_EQ(ErrorOf("panel.ErrorPanel = nil"), "property 'ErrorPanel' of StartUpPanel is read-only");
  // The count in the message leaves out the panel itself: only the title was passed.
  EXPECT_EQ(ErrorOf("panel:ShowErrorTip('only a title')"), "no overload for method takes '1' arguments");
  // The Lua global still holds its reference after the component is destroyed. Reading a member
  // through it must give a Lua error that a script can catch, and not touch the dead object.
  DestroyImmediate(*panel);
  EXPECT_EQ(ErrorOf("return panel.isProgressFinsh"), "attempt to index isProgressFinsh on a nil value");
}

}  // namespace
}  // namespace tilehaven
