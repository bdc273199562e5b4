// The entry component and its start routine.
#include "startup/Game.h"

#include <stdexcept>
#include <utility>

#include "diagnostics/LogUtil.h"
#include "net/HttpManager.h"
#include "platform/bundle/tree_assets.h"
#include "platform/engine.h"
#include "platform/process_reset.h"
#include "platform/scene_object.h"
#include "platform/services/android_bridge.h"
#include "platform/services/application.h"
#include "platform/services/builtin_resources.h"
#include "platform/services/console_log.h"
#include "platform/services/preferences.h"
#include "platform/templates/component_factory.h"
#include "platform/templates/serialized_fields.h"
#include "platform/templates/template_instantiator.h"
#include "platform/user_notices.h"
#include "platform/util/composite_format.h"
#include "platform/web/web_request.h"
#include "resources/AssetBundleManager.h"
#include "resources/answer_limits.h"
#include "resources/disk_space.h"
#include "resources/requests/InitializeRequest.h"
#include "resources/requests/ReadyResRequest.h"
#include "startup/AppConfig.h"
#include "startup/CheckVersionModel.h"
#include "startup/CheckVersionReq.h"
#include "startup/CustomGetProjectVersion.h"
#include "startup/DeviceInfoUtil.h"
#include "startup/ILuaHost.h"
#include "startup/StartUpPanel.h"
#include "startup/UserAgreementPanel.h"
#include "startup/download_server_address.h"

using OrvoGameLuaFramework::LogUtil;
using tilehaven::FrameTask;
using tilehaven::Handle;
using tilehaven::NextFrame;
using tilehaven::SceneObject;

// Drives the launch as a chain of coroutines on the entry component, each phase awaited before the
// next begins. Results pass mostly through shared state: the SDK phase writes AppConfig::channel,
// which the version check sends, and the answer sets the resource version and update address
// before the framework project is requested. The start-up panel travels as a Handle, since it may
// be destroyed during a wait. Failures the user can retry loop inside their own phase; others are
// thrown or end the app with code 1.
tilehaven::Handle<tilehaven::Component> Game::luaClient;

namespace {

constexpr int kNeverSleep = -1;
constexpr const char* kTipTitle = "提示";

const bool registered = (tilehaven::RegisterProcessReset([] { Game::luaClient = {}; }), true);

// The panels show the system's fixed texts; the person running the shell also learns the cause.
void TellTheCause(const std::string& cause) { tilehaven::UserNotices::Post("start-up: " + cause); }

// A forced update never reaches the download server, so only other answers need a usable one.
std::string DownloadServerFault(const CheckVersionModel& answer) {
  if (answer.update == 1) return {};
  tilehaven::Status address = CheckDownloadServerAddress(answer.resource);
  // The text begins with "with" because CheckAppVersion appends it to "was answered "; an empty
  // text means no fault was found.
  return address ? std::string() : "with " + address.error();
}

// A start-up that cannot go on ends the app rather than leave it on a panel that waits for ever.
void EndTheStartUp(const std::string& error) {
  TellTheCause("stopped: " + error);
  tilehaven::Application::Quit(1);
}

// Builds a built-in panel template under "StartCanvas" and returns its panel component.
template <class Panel>
Handle<Panel> CreatePanel(const std::string& path, const std::string& missingMessage) {
  // Each failure here throws instead of returning an empty handle, so callers use the result
  // without checking it first.
  std::shared_ptr<tilehaven::ObjectTemplate> panelTemplate = tilehaven::Resources::Load<tilehaven::ObjectTemplate>(path);
  if (!panelTemplate) throw std::runtime_error(missingMessage);
  SceneObject* canvas = tilehaven::Engine::Current().FindObject("StartCanvas");
  if (canvas == nullptr) {
    throw std::runtime_error("the entry scene has no active object \"StartCanvas\" to show " + path + " under");
  }
  // Built here rather than by the template itself, so that a failure's reason ends the routine.
  tilehaven::InstantiateResult built = tilehaven::InstantiateTemplate(panelTemplate->document(), &canvas->transform(), path);
  if (!built.ok()) throw std::runtime_error(built.error);
  Panel* panel = built.root->GetComponent<Panel>();
  if (panel == nullptr) {
    // The path is read before the object is destroyed, as the message below still needs it. The
    // object already hangs under the canvas by now, so throwing without removing it would leave it
    // there.
    std::string rootPath = built.root->transform().path();
    tilehaven::DestroyImmediate(*built.root);
    throw std::runtime_error(path + ": its root " + rootPath + " has no panel component");
  }
  return panel->template handle<Panel>();
}

// Turns a handle into a reference that is good only until the next co_await, because the panel may
// go while the routine waits. Callers therefore call it again for each use instead of keeping the
// result.
template <class Panel>
Panel& Required(const Handle<Panel>& panel) {
  Panel* alive = panel.get();
  if (alive == nullptr) throw std::logic_error("the start-up panel was destroyed while the start routine used it");
  return *alive;
}

// A start-up panel without an error panel counts as "not shown", so the loops that wait for the
// user to dismiss it end instead of hanging. A destroyed start-up panel throws through Required.
bool ErrorShown(const Handle<StartUpPanel>& startUp) {
  SceneObject* error = Required(startUp).ErrorPanel();
  return error != nullptr && error->activeSelf();
}

}  // namespace

// ---- life-cycle ------------------------------------------------------------------------

void Game::Awake() {
  sceneObject().KeepAcrossSceneChanges();
  // prepareEntry may be left empty, and calling an empty std::function throws, hence the test.
  if (const LuaHostInstaller& installer = InstalledLuaHost(); installer.prepareEntry) installer.prepareEntry(sceneObject());
}

void Game::Start() {
  // The callback holds a handle rather than `this`, since it may run after the component has gone.
  tilehaven::Engine::Current().StartTask(*this, StartRoutine().OnFailure([game = handle<Game>()](const std::string& error) {
    // A routine stopped because its object goes (the app is ending anyway) has not failed.
    const Game* alive = game.get();
    if (alive != nullptr && alive->isActiveAndEnabled()) EndTheStartUp(error);
  }));
}

void Game::OnDestroy() { LogUtil::Dispose(); }

// Null has two meanings: no live host, or a component that does not implement ILuaHost. StartLua
// tells them apart by testing once right after attaching and again on each pass of its wait.
ILuaHost* Game::LuaClient() { return dynamic_cast<ILuaHost*>(luaClient.get()); }

// ---- the start routine -------------------------------------------------------------------

FrameTask<> Game::StartRoutine() {
  tilehaven::ConsoleLog::SetOutputEnabled(false);
  LogUtil::Log("游戏开始!");
  tilehaven::Application::SetTargetFrameRate(30);
  tilehaven::Application::SetSleepTimeout(kNeverSleep);

  // InitializeAsync may return nothing to wait for, and awaiting an empty result is avoided.
  if (auto initialization = OrvoABManager::AssetBundleManager::InitializeAsync()) co_await initialization;
  OrvoABManager::AssetBundleManager::SetGetProjectVersion<CustomGetProjectVersion>();
  // This runs outside the try below, so a failure here reaches EndTheStartUp through the OnFailure
  // callback set in Start.
  Handle<StartUpPanel> startUp = CreatePanel<StartUpPanel>(kStartUpPanelResource, "资源加载失败:StartUpPanel");

  // A phase that throws ends the start-up and the app; the frame loop reports the exception.
  try {
    co_await UserAgreement();
    co_await InitSDK();
    DeviceInfoUtil* device = sceneObject().GetComponent<DeviceInfoUtil>();
    if (device == nullptr) throw std::logic_error("the entry object " + sceneObject().name() + " has no DeviceInfoUtil");
    device->Init();
    co_await CheckAppVersion(startUp);
    co_await MakeFrameworkReady(startUp);
  } catch (const std::exception& error) {
    EndTheStartUp(error.what());
    // Rethrown so that the routine ends as failed and never goes on to destroy the panel and start
    // Lua.
    throw;
  }

  // The panel goes before Lua starts, which is why ReportLuaFailure has to build a new one.
  tilehaven::Destroy(Required(startUp).sceneObject());
  co_await StartLua();
}

FrameTask<> Game::UserAgreement() {
  // Any non-empty stored text counts as an earlier agreement. This routine only reads the key and
  // does not write it.
  if (!tilehaven::Preferences::GetString("notFirstEnterGame").empty()) {
    co_await NextFrame{};
    co_return;
  }
  // TOF has to be seen true while the panel still exists: if the panel is destroyed first,
  // Required throws and the start-up ends.
  Handle<UserAgreementPanel> agreement = CreatePanel<UserAgreementPanel>(kAgreementPanelResource, "资源加载失败:UserAgreementPanel!");
  while (!Required(agreement).TOF) co_await NextFrame{};
  co_await NextFrame{};
}

FrameTask<> Game::InitSDK() {
  co_await NextFrame{};
  // Elsewhere AppConfig::channel keeps the value it had, and the version check sends that.
  if (tilehaven::Application::platform() != tilehaven::RuntimePlatform::Android) co_return;
  tilehaven::AndroidJavaClass quick("com.corvane.tilehaven.QuickUtil");
  quick.CallStatic("Init", "Game", "OnQuickSwitchAccount");
  // Has to be stored before CheckAppVersion runs, because the request body copies the channel when
  // it is built.
  AppConfig::channel = quick.CallStatic<std::int32_t>("GetChannelType");
  LogUtil::Log("quick 初始化完成! 当前渠道:{0}", AppConfig::channel);
}

FrameTask<> Game::CheckAppVersion(Handle<StartUpPanel> startUp) {
  // The body and address are built once, before the loop, so each retry sends the same ones even
  // if AppConfig changes meanwhile.
  const std::string body = CheckVersionReq::FromAppConfig().ToJson();
  // The base is joined as it stands: one ending in "/v1" gives "/v1/auth/check_version", and one
  // ending in "/" would give two slashes.
  const std::string url = tilehaven::Format("{0}/auth/check_version", AppConfig::url);
  while (true) {
    LogUtil::Log("请求版本信息:url:{0} param:{1}", url, body);
    std::shared_ptr<tilehaven::WebRequest> request = HttpManager::Post(url, body);
    // The size limit is set before Send so that it is in place when the answer arrives.
    request->SetMaxBodySize(OrvoABManager::AnswerLimits::Current().accountAnswerBytes);
    request->Send();
    co_await request;
    // Only requests that did not succeed end here; an answer that arrived but is no use is handled
    // further down, with another tip.
    if (request->result() != tilehaven::WebRequestResult::Success) {
      LogUtil::Log("请求版本信息失败:{0} result:{1}", request->error(), tilehaven::WebRequestResultName(request->result()));
      TellTheCause("the version check " + url + " failed: " + request->error());
      Required(startUp).ShowErrorTip(kTipTitle, "请求App版本信息失败,请检查网络后重试!");
      while (ErrorShown(startUp)) co_await NextFrame{};
      continue;
    }
    LogUtil::Log("请求版本信息成功:{0}", request->text());
    tilehaven::Result<CheckVersionModel> answer = CheckVersionModel::FromJson(request->text());
    // An answer that is not a JSON object, lacks what the start-up goes on with or names a download
    // server that is not one is as unusable as one with a failure code: the user retries, and the
    // retry asks the server again.
    std::string lacks = answer && answer.value().code == 0 ? answer.value().WhatTheStartUpLacks() : std::string();
    if (!answer || !lacks.empty()) LogUtil::LogError("the version-check answer cannot be used: {0}", !answer ? answer.error() : lacks);
    // The first cause that applies wins, and the order matters: answer.value() may be read only
    // once the answer is known to hold a model. For example, {"code":5} gives "with code 5" and no
    // word of the missing tag, because `lacks` is worked out for code 0 only.
    std::string unusable = !answer                    ? "with what cannot be used: " + answer.error()
                           : answer.value().code != 0 ? "with code " + std::to_string(answer.value().code)
                           : !lacks.empty()           ? "with what cannot be used: " + lacks
                                                      : DownloadServerFault(answer.value());
    if (!unusable.empty()) {
      TellTheCause("the version check " + url + " was answered " + unusable);
      Required(startUp).ShowErrorTip(kTipTitle, "请求App版本信息失败,未知异常!");
      while (ErrorShown(startUp)) co_await NextFrame{};
      continue;
    }
    // For a forced update this wait does not end, so the return below is reached only when the
    // start-up may go on.
    co_await HandleCheckVersion(std::move(answer).value(), startUp);
    co_return;
  }
}

// The model is taken by value because a coroutine keeps such parameters in its own frame; a
// reference could dangle across the waits. Without a forced update there is no wait at all and the
// routine finishes straight away.
FrameTask<> Game::HandleCheckVersion(CheckVersionModel versionModel, Handle<StartUpPanel> startUp) {
  if (versionModel.update == 1) {
    // The address is copied into the callback, so the button does not depend on this coroutine's
    // frame.
    Required(startUp).ShowForceUpdatePanel([package = versionModel.package] { HttpManager::OpenUrl(package); });
    // Only the update button or leaving the app is left to do.
    while (true) co_await NextFrame{};
  }
  // A tag of 12 becomes "12", the text CustomGetProjectVersion then returns for whichever project
  // asks.
  AppConfig::current_res_version = std::to_string(versionModel.tag);
  // Both settings have to be in place before MakeFrameworkReady calls ReadyRes.
  OrvoABManager::AssetBundleManager::SetProjectUpdateUrl(versionModel.resource, "");
}

FrameTask<> Game::MakeFrameworkReady(Handle<StartUpPanel> startUp) {
  while (true) {
    // Each attempt asks for a new request, since one that has finished with an error stays
    // finished.
    std::shared_ptr<OrvoABManager::ReadyResRequest> request = OrvoABManager::AssetBundleManager::ReadyRes(kFrameworkProject);
    while (!request->isDone()) {
      co_await NextFrame{};
      // Hands the panel the request now running; after a retry this replaces the failed one.
      Required(startUp).readyRes = request;
    }
    if (request->error().empty()) break;
    LogUtil::LogError(request->error());
    TellTheCause(std::string(kFrameworkProject) + " is not ready: " + request->error());
    // A full disk is not the network's fault, and only the user can make room.
    const char* tip =
        OrvoABManager::IsDiskFullError(request->error()) ? OrvoABManager::kDiskFullText : "检测资源版本失败,请检查网络后重试!";
    Required(startUp).ShowErrorTip(kTipTitle, tip);
    while (ErrorShown(startUp)) co_await NextFrame{};
  }
  while (!Required(startUp).isProgressFinsh()) co_await NextFrame{};
}

FrameTask<> Game::StartLua() {
  // Every way of failing is gathered as text and reported after the loop, because C++ does not
  // allow co_await inside a catch block.
  std::string failure;
  if (const LuaHostInstaller& installer = InstalledLuaHost(); !installer.attach) {
    failure = "no Lua host is installed in this shell";
  } else {
    try {
      tilehaven::Component& host = installer.attach(sceneObject());
      luaClient = host.handle();
      // Caught here, this case gets its own message; the loop below would take the null for a
      // destroyed host.
      if (LuaClient() == nullptr) failure = "the Lua host " + host.typeName() + " does not implement ILuaHost";
    } catch (const std::exception& error) {
      failure = error.what();
    }
  }
  while (failure.empty()) {
    // Looked up afresh on each pass, as the host may be destroyed during the frame just waited. A
    // ready host leaves by `break` with `failure` empty, while an attach error fills `failure` and
    // so ends the loop.
    ILuaHost* host = LuaClient();
    if (host == nullptr) {
      failure = "the Lua host was destroyed before it was ready";
    } else if (host->IsInitFinished()) {
      break;
    } else if (failure = host->attachError(); failure.empty()) {
      co_await NextFrame{};
    }
  }
  if (!failure.empty()) {
    co_await ReportLuaFailure(std::move(failure));
    co_return;
  }
  tilehaven::ConsoleLog::Log(tilehaven::Format("lua init finished! channel:{0}", AppConfig::channel));
  co_await tilehaven::WaitSeconds{1};
  RemoveCharts();
}

FrameTask<> Game::ReportLuaFailure(std::string failure) {
  LogUtil::LogError("the Lua host did not start: {0}", failure);
  TellTheCause("the Lua host did not start: " + failure);
  Handle<StartUpPanel> startUp = CreatePanel<StartUpPanel>(kStartUpPanelResource, "资源加载失败:StartUpPanel");
  Required(startUp).ProgresGradient = false;
  Required(startUp).UpdateProgress(1.0f);
  Required(startUp).ShowErrorTip(kTipTitle, "游戏脚本启动失败,请重新打开游戏!");
  while (ErrorShown(startUp)) co_await NextFrame{};
  // Lua starts once per process: trying again means starting the app again.
  tilehaven::Application::Quit(1);
}

void Game::RemoveCharts() {
  for (const char* name : {"CandlestickChart", "LineChart"}) {
    // Either child may be missing; it is then skipped.
    if (tilehaven::Transform* chart = sceneObject().transform().Find(name)) tilehaven::Destroy(chart->sceneObject());
  }
}

// ---- registration ------------------------------------------------------------------------

void Game::Register(tilehaven::ComponentFactory& factory) {
  // The empty functions mean that neither component takes any serialized fields from a template.
  factory.Register<Game>("Game", [](Game&, const tilehaven::SerializedFields&) {});
  factory.Register<DeviceInfoUtil>("DeviceInfoUtil", [](DeviceInfoUtil&, const tilehaven::SerializedFields&) {});
}
