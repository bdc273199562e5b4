// The stand-in Lua host: reads the entry script from its bundle and shows a placeholder hall.
#include "lua_standin.h"

#include <stdexcept>

#include "diagnostics/LogUtil.h"
#include "platform/application.h"
#include "platform/bundle/bundle_file.h"
#include "platform/engine.h"
#include "platform/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "resources/OrvoABTools.h"
#include "resources/ProjectBuildInfo.h"
#include "resources/bundle_naming.h"

namespace tilehaven::cli {
namespace {

using OrvoGameLuaFramework::LogUtil;

// Plays the part of a Lua host without running any Lua. Install stores a mode for the whole
// process and hands the shell an installer that adds this component to the entry object. Awake
// then acts on that mode: it records an error, does nothing, or reads the entry script from its
// bundle and builds a small panel from it. The outcome is told through two fields: error_ holds
// the reason for a failure, and initFinished_ turns true only once the script has been read.
constexpr const char* kFramework = "OrvoGameLuaFramework";

// Returns a reference to a function-local static, so the same call serves to read the mode and to
// set it. It is Ready until Install says otherwise.
LuaHostStandIn::Mode& InstalledMode() {
  static LuaHostStandIn::Mode mode = LuaHostStandIn::Mode::Ready;
  return mode;
}

SceneObject& Element(SceneObject& parent, const std::string& name, Vector2 position, Vector2 size) {
  SceneObject& object = SceneObject::Create(name, &parent.transform());
  auto& rect = object.AddComponent<RectTransform>();
  rect.anchoredPosition = position;
  rect.sizeDelta = size;
  return object;
}

Text& Label(SceneObject& parent, const std::string& name, Vector2 position, Vector2 size, const std::string& text, int fontSize) {
  Text& label = Element(parent, name, position, size).AddComponent<Text>();
  label.text = text;
  label.fontSize = fontSize;
  label.alignment = TextAnchor::MiddleCenter;
  // The label on the exit button has the button's full size, 240 by 70, and as a raycast target it
  // would lie over the button.
  label.raycastTarget = false;
  return label;
}

std::string FirstLine(const std::string& text) {
  std::size_t end = text.find('\n');
  return text.substr(0, end == std::string::npos ? text.size() : end);
}

}  // namespace

void LuaHostStandIn::Install(Mode mode) {
  // Stored before the installer is handed over, since Awake reads the mode as soon as the
  // component comes to life.
  InstalledMode() = mode;
  LuaHostInstaller installer;
  installer.attach = [](SceneObject& entry) -> Component& { return entry.AddComponent<LuaHostStandIn>(); };
  InstallLuaHost(std::move(installer));
}

// The match is exact and case-sensitive, so "Ready" throws.
LuaHostStandIn::Mode LuaHostStandIn::ParseMode(const std::string& text) {
  if (text == "ready") return Mode::Ready;
  if (text == "fail") return Mode::Fail;
  if (text == "never") return Mode::Never;
  throw std::invalid_argument("lua.standin should be ready, fail or never, not \"" + text + "\"");
}

// Never leaves error_ empty and initFinished_ false, which is how "still starting" looks from
// outside; Fail differs from it by the error text.
void LuaHostStandIn::Awake() {
  switch (InstalledMode()) {
    case Mode::Fail:
      error_ = "Main.lua:1: the stand-in Lua host was told to fail (lua.standin=fail)";
      LogUtil::LogError(error_);
      return;
    case Mode::Never:
      return;
    case Mode::Ready:
      RunEntryScript();
      return;
  }
}

void LuaHostStandIn::RunEntryScript() {
  std::string folder = OrvoABManager::OrvoABTools::DataPath(kFramework);
  auto description = OrvoABManager::ProjectBuildInfo::FromFile(folder + "/project_build_info.json");
  if (!description) {
    error_ = description.error();
    return;
  }
  // The bundle's file name includes the suffix from the project description, so the description
  // has to be read first.
  std::string bundle = OrvoABManager::BundleFileName(OrvoABManager::BundleId(kFramework, "lua"), description.value().suffix);
  auto opened = BundleFile::Open(folder + "/" + bundle);
  // A failed open is turned into a failed read of the same Result type, so the single check below
  // covers both and keeps the original error text.
  auto script = opened ? opened.value()->ReadAsset("Main", AssetKind::TextAsset) : Result<std::string>::Failure(opened.error());
  if (!script) {
    error_ = "fileName:Main.lua projectName:" + std::string(kFramework) + " assetName:Main (" + script.error() + ")";
    return;
  }
  std::string info = "Main.lua " + std::to_string(script.value().size()) + " bytes: " + FirstLine(script.value());
  LogUtil::Log("Lua stand-in (no Lua state yet): {0}", info);
  ShowHall(info);
  // Reached only when the script was read; the early returns above leave it false. A missing
  // canvas does not hold it back, because ShowHall then simply returns.
  initFinished_ = true;
}

void LuaHostStandIn::ShowHall(const std::string& info) {
  SceneObject* canvas = Engine::Current().FindObject("StartCanvas");
  if (canvas == nullptr) return;
  SceneObject& panel = SceneObject::Create("HallPanel", &canvas->transform());
  auto& rect = panel.AddComponent<RectTransform>();
  // Anchors on opposite corners with a zero size delta stretch the panel over the whole canvas,
  // whatever its size.
  rect.anchorMin = {0, 0};
  rect.anchorMax = {1, 1};
  rect.sizeDelta = {0, 0};
  panel.AddComponent<Image>().color = Color{0.1f, 0.2f, 0.15f, 1};
  Label(panel, "title", {0, 200}, {1000, 80}, "麻将大厅", 48);
  Label(panel, "text_info", {0, 60}, {1200, 120}, "Lua stand-in: " + info, 24);
  SceneObject& exit = Element(panel, "btn_exit", {0, -160}, {240, 70});
  exit.AddComponent<Image>();
  exit.AddComponent<Button>().onClick.AddListener([] {
    LogUtil::Log("Lua stand-in: exit pressed");
    Application::Quit(0);
  });
  Label(exit, "Text", {0, 0}, {240, 70}, "退出", 28);
}

void LuaHostStandIn::OnApplicationQuit() { LogUtil::Log("Lua stand-in: OnApplicationQuit"); }

}  // namespace tilehaven::cli
