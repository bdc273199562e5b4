// The start-up classes for Lua: the channel numbers, the app settings, the device texts and the
// start-up panel, so that Lua can drive the same kind of panel for its own downloads.
#include "lua_host/registrations/startup_binding.h"

#include <memory>

#include "lua_host/binding/class_builder.h"
#include "platform/bundle/asset.h"
#include "platform/scene_object.h"
#include "resources/requests/ReadyResRequest.h"
#include "startup/AppChannel.h"
#include "startup/AppConfig.h"
#include "startup/DeviceInfoUtil.h"
#include "startup/ProgramSettings.h"
#include "startup/StartUpPanel.h"

namespace tilehaven::lua {
namespace {

// Binds the start-up classes through one helper per class, which RegisterStartup calls in turn.
// Channel numbers and settings are reached through the class itself, while DeviceInfoUtil and
// StartUpPanel are components whose methods need an instance. The string in each binding is the
// name scripts look up, and the C++ member beside it is what answers.
void RegisterAppChannel(lua_State* L) {
  Enum<AppChannel>(L, "AppChannel")
      .Value("Offical", AppChannel::Offical)
      .Value("Apple", AppChannel::Apple)
      .Value("Oppo", AppChannel::Oppo)
      .Value("Vivo", AppChannel::Vivo)
      .Value("Huawei", AppChannel::Huawei)
      .Value("Xiaomi", AppChannel::Xiaomi)
      .Value("Tencent", AppChannel::Tencent)
      .Value("Douyin", AppChannel::Douyin)
      .Value("Kuaishou", AppChannel::Kuaishou)
      .Value("Quick", AppChannel::Quick)
      .Value("UC", AppChannel::UC);
}

// `url` and `agreementHost` are build settings; only `url` is part of the Lua surface.
void RegisterAppConfig(lua_State* L) {
  // The static fields are bound by address, so Lua and C++ share one copy: a script that assigns
  // AppConfig.app_version changes what C++ reads from then on. deviceId is bound without a setter,
  // and game_id is handed over as a value, not an address, so scripts can't assign either of them.
  Class<AppConfig>(L, "AppConfig")
      .Constructor<>()
      .StaticField("channel", &AppConfig::channel)
      .StaticField("os_type", &AppConfig::os_type)
      .StaticField("current_res_version", &AppConfig::current_res_version)
      .StaticField("app_version", &AppConfig::app_version)
      .StaticField("url", &AppConfig::url)
      .StaticField("version", &AppConfig::version)
      .StaticReadOnly("deviceId", &AppConfig::deviceId)
      .Constant("game_id", AppConfig::game_id);
}

// The Lua program's own settings from app.json's "lua" object and `--set`.
void RegisterProgramSettings(lua_State* L) { Class<ProgramSettings>(L, "ProgramSettings").Static("Get", &ProgramSettings::Get); }

// Init is called on an instance, but imei and oaid are statics, so scripts read them from the
// class and all instances share the same two texts.
void RegisterDeviceInfoUtil(lua_State* L) {
  Class<DeviceInfoUtil>(L, "DeviceInfoUtil")
      .Base<Component>()
      .Addable()
      .Method("Init", &DeviceInfoUtil::Init)
      .StaticField("imei", &DeviceInfoUtil::imei)
      .StaticField("oaid", &DeviceInfoUtil::oaid);
}

void RegisterStartUpPanel(lua_State* L) {
  using OrvoABManager::ReadyResRequest;
  // UpdateProgress is overloaded in C++, so each static_cast picks one signature; a bare member
  // address would be ambiguous and wouldn't compile. Both forms share one Lua name and are told
  // apart by the argument: 0.5 fits the float form, a ReadyResRequest object the shared pointer
  // form.
  Class<StartUpPanel>(L, "StartUpPanel")
      .Base<Component>()
      .Addable()
      .Method("UpdateProgress", static_cast<void (StartUpPanel::*)(float)>(&StartUpPanel::UpdateProgress),
              static_cast<void (StartUpPanel::*)(std::shared_ptr<ReadyResRequest>)>(&StartUpPanel::UpdateProgress))
      .Method("UpdateTips", &StartUpPanel::UpdateTips)
      .Method("OnSliderProgressValueChange", &StartUpPanel::OnSliderProgressValueChange)
      .Method("ShowErrorTip", &StartUpPanel::ShowErrorTip)
      .Method("OnBtnExitGameClick", &StartUpPanel::OnBtnExitGameClick)
      .Method("OnBtnTryAgainClick", &StartUpPanel::OnBtnTryAgainClick)
      .Method("ShowForceUpdatePanel", &StartUpPanel::ShowForceUpdatePanel)
      .Method("OnBtnForceUpdateClick", &StartUpPanel::OnBtnForceUpdateClick)
      .Method("ShowResUpdatePanel", &StartUpPanel::ShowResUpdatePanel)
      .Method("OnBtnResUpdateClick", &StartUpPanel::OnBtnResUpdateClick)
      .Method("ShowNetworkSpeed", &StartUpPanel::ShowNetworkSpeed)
      .Field("loading_tips", &StartUpPanel::loading_tips)
      .ReadOnly("ErrorPanel", &StartUpPanel::ErrorPanel)
      .ReadOnly("UpdateResPanel", &StartUpPanel::UpdateResPanel)
      .ReadOnly("isProgressFinsh", &StartUpPanel::isProgressFinsh)
      .Field("ProgresGradient", &StartUpPanel::ProgresGradient);
}

}  // namespace

// Runs after RegisterResourceManager in the shell's order, which matters for StartUpPanel: its
// UpdateProgress takes a request object, and the request classes are bound there.
void RegisterStartup(lua_State* L) {
  RegisterAppChannel(L);
  RegisterAppConfig(L);
  RegisterProgramSettings(L);
  RegisterDeviceInfoUtil(L);
  RegisterStartUpPanel(L);
}

}  // namespace tilehaven::lua
