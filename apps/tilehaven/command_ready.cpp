// `tilehaven ready`: makes a resource project of an app directory ready (ReadyRes) on the
// real-time frame loop, showing progress, speed and sizes, then the verdicts it applied. The
// app's app.json may name the resource signing key; then only signed projects are accepted.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "command_line.h"
#include "commands.h"
#include "platform/engine.h"
#include "platform/scene_object.h"
#include "platform/services/app_paths.h"
#include "platform/services/application.h"
#include "platform/services/console_log.h"
#include "platform/services/file_system.h"
#include "resources/AssetBundleManager.h"
#include "resources/GetProjectVersionDefault.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/ResourceSignature.h"
#include "resources/archive_limits.h"
#include "resources/byte_texts.h"
#include "resources/records/CheckUpdateResult.h"
#include "resources/records/ProjectBuildInfo.h"
#include "resources/requests/ReadyResRequest.h"
#include "update_settings.h"
#include "user_directories.h"

namespace tilehaven::cli {
namespace {

namespace fs = std::filesystem;
using OrvoABManager::ReadyResRequest;

struct ReadyOptions {
  fs::path appDirectory;
  std::string project;
  std::optional<fs::path> data;
  std::optional<fs::path> cache;
  std::optional<std::string> platform;
  std::optional<std::string> url;
};

// ---- the command line ------------------------------------------------------------------

CommandLine Options(ReadyOptions& options) {
  CommandLine line;
  line.Option("--project", "NAME", [&](const std::string& value) { options.project = value; })
      .Option("--data", "DIR", [&](const std::string& value) { options.data = value; })
      .Option("--cache", "DIR", [&](const std::string& value) { options.cache = value; })
      .Option("--platform", "NAME", [&](const std::string& value) { options.platform = value; })
      .Option("--url", "URL", [&](const std::string& value) { options.url = value; })
      .Operands([&](const std::string& word) {
        if (!options.appDirectory.empty()) throw UsageError("more than one app directory: " + word);
        options.appDirectory = word;
      });
  return line;
}

// A runtime platform by its own name ("Android", "LinuxPlayer") or its directory name
// ("StandaloneLinux64"), as the packer's --platform takes it.
std::optional<RuntimePlatform> PlatformByName(const std::string& name) {
  if (std::optional<RuntimePlatform> parsed = ParseRuntimePlatform(name)) return parsed;
  for (RuntimePlatform platform : {RuntimePlatform::LinuxPlayer, RuntimePlatform::Android, RuntimePlatform::IPhonePlayer,
                                   RuntimePlatform::WindowsPlayer, RuntimePlatform::OSXPlayer}) {
    if (OrvoABManager::OrvoABTools::PlatformDirectoryName(platform) == name) return platform;
  }
  return std::nullopt;
}

// ---- the display -----------------------------------------------------------------------

// On a terminal one line redrawn in place; otherwise a plain line whenever the project or its
// verdict changes and at every tenth of the progress.
class ProgressDisplay {
 public:
  explicit ProgressDisplay(bool terminal) : terminal_(terminal) {}

  void Show(const ReadyResRequest& ready) {
    std::string stage = Stage(ready);
    int tenth = static_cast<int>(std::floor(ready.progress() * 10.0f));
    if (terminal_) {
      std::cout << "\r" << Bar(ready.progress()) << "  " << stage << Figures(ready) << "\x1b[K" << std::flush;
      drawn_ = true;
    } else if (stage != lastStage_ || tenth != lastTenth_) {
      std::cout << Percent(ready.progress()) << "  " << stage << Figures(ready) << "\n" << std::flush;
    }
    lastStage_ = stage;
    lastTenth_ = tenth;
  }

  void End() {
    if (terminal_ && drawn_) std::cout << "\n";
  }

 private:
  static std::string Stage(const ReadyResRequest& ready) {
    if (ready.results().empty()) return "checking";
    return ready.currentProjectName + " " + OrvoABManager::ToString(ready.updateType);
  }
  static std::string Figures(const ReadyResRequest& ready) {
    if (ready.NeedDownloadedSize <= 0 && ready.DownloadedSize <= 0) return "";
    std::string speed =
        ready.CurrentSpeedFormatStr.empty() ? OrvoABManager::ByteSpeedText(ready.CurrentSpeed) : ready.CurrentSpeedFormatStr;
    return "  " + OrvoABManager::ByteSizeText(ready.DownloadedSize) + "/" + OrvoABManager::ByteSizeText(ready.NeedDownloadedSize) + "  " +
           speed;
  }
  static std::string Percent(float progress) { return std::to_string(static_cast<int>(progress * 100.0f)) + "%"; }
  static std::string Bar(float progress) {
    constexpr int width = 30;
    // Clamped: a figure outside [0, 1] must not make a negative run of characters.
    int filled = std::clamp(static_cast<int>(progress * width), 0, width);
    std::string percent = Percent(progress);
    return "[" + std::string(static_cast<std::size_t>(filled), '#') + std::string(static_cast<std::size_t>(width - filled), '-') + "] " +
           std::string(4 - std::min<std::size_t>(4, percent.size()), ' ') + percent;
  }

  bool terminal_;
  bool drawn_ = false;
  std::string lastStage_;
  int lastTenth_ = -1;
};

// An extraction's figures come from the built-in description it copies; the check has none.
void PrintExtractedFigures(const std::string& project) {
  std::string path = OrvoABManager::OrvoABTools::BuildInDataPath(project, OrvoABManager::OrvoABConst::project_build_info);
  Result<OrvoABManager::ProjectBuildInfo> description = OrvoABManager::ProjectBuildInfo::FromFile(path);
  if (!description) return;
  std::int64_t bytes = 0;
  for (const OrvoABManager::BundleInfo& bundle : description.value().bundleInfos) bytes += bundle.bundleSize;
  std::cout << ", version " << description.value().version << ", " << description.value().bundleInfos.size() << " files, "
            << OrvoABManager::ByteSizeText(bytes);
  // Readiness goes on from the extracted copy, and may have updated it from the server since.
  std::string now = OrvoABManager::OrvoABTools::LocalResVersion(project);
  if (!now.empty() && now != description.value().version) std::cout << "; then updated to version " << now;
}

void PrintVerdicts(const ReadyResRequest& ready) {
  for (const auto& result : ready.results()) {
    if (result == nullptr) continue;
    std::cout << result->projectName << ": " << OrvoABManager::ToString(result->updateType);
    if (result->updateType == OrvoABManager::UpdateType::ExtractLocal) {
      PrintExtractedFigures(result->projectName);
    } else {
      if (!result->version.empty()) std::cout << ", version " << result->version;
      if (result->need_update_bundles) std::cout << ", " << result->need_update_bundles->size() << " files";
      if (result->updateSize > 0) std::cout << ", " << OrvoABManager::ByteSizeText(result->updateSize);
    }
    if (!result->message.empty()) std::cout << ", " << result->message;
    std::cout << "\n";
  }
}

// ---- the run ---------------------------------------------------------------------------

struct Host : Component {
  std::string typeName() const override { return "ReadyCommand"; }
};

// The usual cause of a failed first try: the sample's profiles leave the server to the app.
void HintAtTheUrlOption(const std::string& project) {
  std::optional<OrvoABManager::Profile> profile = OrvoABManager::AssetBundleManager::GetProfile(project);
  if (profile && profile->url.empty()) {
    std::cerr << "tilehaven ready: the profile \"" << profile->name << "\" of " << project
              << " names no download server; give one with --url URL\n";
  }
}

FrameTask<> ShowUntilReady(std::string project, bool urlGiven) {
  ProgressDisplay display(::isatty(STDOUT_FILENO) == 1);
  std::shared_ptr<ReadyResRequest> ready = OrvoABManager::AssetBundleManager::ReadyRes(project);
  while (!ready->isDone()) {
    display.Show(*ready);
    co_await NextFrame{};
  }
  // A failed readiness ends at a full figure too; a last progress line would claim it got there.
  if (ready->error().empty()) display.Show(*ready);
  display.End();
  PrintVerdicts(*ready);
  if (!ready->error().empty()) {
    std::cerr << "tilehaven ready: " << ready->error() << "\n";
    if (!urlGiven) HintAtTheUrlOption(project);
    Application::Quit(kExitFailure);
    co_return;
  }
  std::cout << project << " is ready\n";
  Application::Quit(0);
}

// Warnings and errors of the resource manager go to standard error; its chatter does not.
void ForwardConsoleProblems() {
  ConsoleLog::SetOutputEnabled(false);
  ConsoleLog::Subscribe([](const std::string& condition, const std::string& trace, LogType type) {
    if (type == LogType::Log) return;
    std::cerr << LogTypeName(type) << ": " << condition << "\n";
    if (!trace.empty()) std::cerr << trace << "\n";
  });
}

// The resource signing key of the app's build settings, when it names one. False after saying
// why the settings cannot be used: a bad key must stop the run, not make it an unsigned one.
bool ConfigureSignatureKey(const fs::path& appDirectory) {
  fs::path settings = appDirectory / "app.json";
  std::error_code status;
  if (!fs::exists(settings, status)) {
    OrvoABManager::ResourceSignature::ClearPublicKey();
    return true;
  }
  Result<std::string> text = ReadFileBytes(settings);
  Status configured =
      text ? OrvoABManager::ResourceSignature::ConfigureFromAppSettings(text.value(), settings.string()) : Status::Failure(text.error());
  if (!configured) {
    std::cerr << "tilehaven ready: cannot take the resource signing key from the app's settings: " << configured.error() << "\n";
    return false;
  }
  return true;
}

// The pipeline's settings of the app's app.json, when it has one.
Status ApplyAppSettings(const fs::path& appDirectory) {
  fs::path file = appDirectory / "app.json";
  std::error_code status;
  if (!fs::exists(file, status)) return Status::Ok();
  Result<AppSettings> settings = AppSettings::FromFile(file);
  if (!settings) return Status::Failure(settings.error());
  try {
    ApplyUpdateSettings(settings.value());
  } catch (const std::runtime_error& error) {
    return Status::Failure(file.string() + ": " + error.what());
  }
  return Status::Ok();
}

Status SetDirectories(const ReadyOptions& options) {
  fs::path app = fs::weakly_canonical(fs::absolute(options.appDirectory));
  Result<AppDirectories> directories = PrepareUserDirectories(options.data, options.cache, app.filename().string(), app / "builtin");
  if (!directories) return Status::Failure(directories.error());
  AppPaths::Set(directories.value());
  return Status::Ok();
}

}  // namespace

int RunReady(const Command& command, const Arguments& arguments) {
  ReadyOptions options;
  if (std::optional<int> done = Options(options).Parse(command, arguments)) return *done;
  if (options.appDirectory.empty()) return ReportUsageError(command, "the app directory is missing");
  if (options.project.empty()) return ReportUsageError(command, "--project is missing");
  if (options.platform) {
    std::optional<RuntimePlatform> platform = PlatformByName(*options.platform);
    if (!platform) return ReportUsageError(command, "--platform: unknown platform \"" + *options.platform + "\"");
    Application::SetPlatform(*platform);
  }
  std::error_code status;
  fs::path builtin = options.appDirectory / "builtin";
  if (!fs::is_directory(options.appDirectory, status)) {
    std::cerr << "tilehaven ready: the app directory \"" << options.appDirectory.string() << "\" "
              << (fs::exists(options.appDirectory, status) ? "is not a directory" : "does not exist") << "\n";
    return kExitFailure;
  }
  if (!fs::is_directory(builtin, status)) {
    std::cerr << "tilehaven ready: " << builtin.string() << " is not a directory\n";
    return kExitFailure;
  }
  if (!ConfigureSignatureKey(options.appDirectory)) return kExitFailure;
  if (Status settings = ApplyAppSettings(options.appDirectory); !settings) {
    std::cerr << "tilehaven ready: " << settings.error() << "\n";
    return kExitFailure;
  }
  if (Status directories = SetDirectories(options); !directories) {
    std::cerr << "tilehaven ready: " << directories.error() << "\n";
    return kExitFailure;
  }
  ForwardConsoleProblems();

  Engine engine(std::make_unique<RealClock>());
  if (options.url) OrvoABManager::AssetBundleManager::SetProjectUpdateUrl(*options.url);
  OrvoABManager::AssetBundleManager::SetGetProjectVersion<OrvoABManager::GetProjectVersionDefault>();
  auto& host = SceneObject::Create("ReadyCommand").AddComponent<Host>();
  engine.StartTask(host, ShowUntilReady(options.project, options.url.has_value()));
  return engine.Run();
}

}  // namespace tilehaven::cli
