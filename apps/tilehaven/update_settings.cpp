// Applying the resource pipeline's app settings.
#include "update_settings.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/web/web_requests.h"
#include "resources/answer_limits.h"
#include "resources/description_order.h"
#include "resources/download_prefetch.h"
#include "startup/archive_settings.h"

namespace tilehaven::cli {
namespace {

// Reads the download and resource settings and pushes them into process-wide configuration.
// Positive supplies the numbers that must be above zero, with a fallback for absent keys. Each
// group takes effect as soon as it has been read, so an exception from a later setting leaves the
// earlier groups applied.
int Positive(const AppSettings& settings, const char* key, int fallback) {
  Result<int> value = settings.Integer(key, fallback);
  if (!value) throw std::runtime_error(value.error());
  if (value.value() <= 0) throw std::runtime_error("setting \"" + std::string(key) + "\" must be above 0");
  return value.value();
}

}  // namespace

void ApplyUpdateSettings(const AppSettings& settings) {
  Result<int> downgrades = settings.Integer("allow_resource_downgrade", 0);
  if (!downgrades) throw std::runtime_error(downgrades.error());
  // Only 0 and 1 are accepted, so a value such as 2 is an error rather than another way to say
  // yes.
  if (downgrades.value() != 0 && downgrades.value() != 1) throw std::runtime_error("setting \"allow_resource_downgrade\" must be 0 or 1");
  OrvoABManager::DescriptionOrder::SetDowngradeAllowed(downgrades.value() == 1);

  // All three limits are read before the set is handed over, so one bad value leaves the previous
  // limits untouched.
  TransferLimits limits;
  limits.connectTimeout = std::chrono::milliseconds(Positive(settings, "web_connect_timeout_ms", 10000));
  limits.lowSpeedBytesPerSecond = Positive(settings, "web_low_speed_limit", 1024);
  limits.lowSpeedTime = std::chrono::seconds(Positive(settings, "web_low_speed_time", 30));
  WebRequests::SetTransferLimits(limits);

  // What the servers may send for answers of no announced length.
  OrvoABManager::AnswerLimits answers;
  // The struct's own defaults serve as fallbacks, so an absent key changes nothing. Positive has
  // to run before the cast, since a negative number would become a huge unsigned limit.
  answers.descriptionBytes = static_cast<std::uint64_t>(Positive(settings, "max_description_bytes", static_cast<int>(answers.descriptionBytes)));
  answers.versionFileBytes = static_cast<std::uint64_t>(Positive(settings, "max_version_file_bytes", static_cast<int>(answers.versionFileBytes)));
  answers.accountAnswerBytes = static_cast<std::uint64_t>(Positive(settings, "max_account_answer_bytes", static_cast<int>(answers.accountAnswerBytes)));
  OrvoABManager::AnswerLimits::Set(answers);

  if (Status archive = ApplyArchiveSettings(settings); !archive) throw std::runtime_error(archive.error());

  OrvoABManager::DownloadPrefetch::Configure(Positive(settings, "download_concurrency", OrvoABManager::DownloadPrefetch::default_concurrency));
}

}  // namespace tilehaven::cli
