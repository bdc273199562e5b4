// Unpack, verify and switch in a project archive, a slice of work per frame and in the waits
// between frames, the disk's work beside them.
#include "resources/archive_install.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "platform/idle_work.h"
#include "platform/services/console_log.h"
#include "platform/services/disk_queue.h"
#include "platform/util/composite_format.h"
#include "platform/util/md5.h"
#include "platform/util/message_excerpt.h"
#include "platform/zip/zip_entry_copy.h"
#include "platform/zip/zip_reader.h"
#include "resources/OrvoABConst.h"
#include "resources/ResourceSignature.h"
#include "resources/archive_limits.h"
#include "resources/archive_switch.h"
#include "resources/name_checks.h"
#include "resources/records/ProjectBuildInfo.h"

namespace OrvoABManager {

namespace fs = std::filesystem;
using tilehaven::DiskQueue;
using tilehaven::Format;
using tilehaven::Result;
using tilehaven::Status;
using tilehaven::ZipReader;
using Deadline = tilehaven::ZipEntryCopy::Deadline;

namespace {

// Removes the staging folder unless the switch made it the home of the old files.
class StagingFolder {
 public:
  explicit StagingFolder(std::string path) : path_(std::move(path)) { Remove(); }
  ~StagingFolder() {
    if (owned_) Remove();
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const std::string& path() const { return path_; }
  void Release() { owned_ = false; }

 private:
  void Remove() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string path_;
  bool owned_ = true;
};

Deadline NextDeadline() { return std::chrono::steady_clock::now() + ArchiveInstallSlice(); }

// The entries to write, in archive order, with the most bytes each may hold.
struct PlannedEntry {
  std::size_t index;
  const BundleInfo* listed;  // null for an entry the description does not list
  std::uint64_t declared;
};

// The description and its signature, read before anything is written.
struct Description {
  std::string bytes;
  std::optional<std::string> signature;
  ProjectBuildInfo info;
};

// Reads an unlisted entry whole, within what is left of the unlisted bytes.
Result<std::string> ReadUnlisted(const ZipReader& reader, std::size_t index, std::uint64_t& unlistedLeft) {
  Result<std::string> bytes = reader.Read(index, unlistedLeft);
  if (bytes) unlistedLeft -= bytes.value().size();
  return bytes;
}

Status VerifySignature(const ArchiveInstall& install, const Description& description) {
  if (!description.signature) {
    return Status::Failure(
        Format("project {0}: the archive {1} holds no project_build_info.json.sig; this build accepts only "
               "signed project descriptions",
               install.projectName, install.archiveUrl));
  }
  Status verified = ResourceSignature::VerifyDescription(description.bytes, *description.signature,
                                                         Format("project_build_info.json in {0}", install.archiveUrl));
  if (!verified) {
    return Status::Failure(Format("project {0}: the archive's description is refused: {1}", install.projectName, verified.error()));
  }
  return Status::Ok();
}

Result<Description> ReadDescription(const ArchiveInstall& install, const ZipReader& reader, std::uint64_t& unlistedLeft) {
  using Failure = Result<Description>;
  std::optional<std::size_t> entry = reader.Find(OrvoABConst::project_build_info);
  if (!entry) return Failure::Failure("the archive holds no project_build_info.json");
  Result<std::string> bytes = ReadUnlisted(reader, *entry, unlistedLeft);
  if (!bytes) return Failure::Failure(bytes.error());
  Description description{std::move(bytes).value(), std::nullopt, {}};
  if (std::optional<std::size_t> sig = reader.Find(ResourceSignature::description_signature)) {
    Result<std::string> signature = ReadUnlisted(reader, *sig, unlistedLeft);
    if (!signature) return Failure::Failure(signature.error());
    description.signature = std::move(signature).value();
  }
  if (ResourceSignature::IsEnforced()) {
    if (Status signature = VerifySignature(install, description); !signature) return Failure::Failure(signature.error());
  }
  Result<ProjectBuildInfo> info = ProjectBuildInfo::FromJson(description.bytes, "project_build_info.json in " + install.archivePath);
  if (!info) return Failure::Failure(info.error());
  if (info.value().version != install.expectedVersion) {
    return Failure::Failure(Format("the archive's description is of version \"{0}\", not \"{1}\"",
                                   tilehaven::MessageExcerpt(info.value().version), install.expectedVersion));
  }
  if (auto unsafe = FirstUnusableBundleName(install.projectName, info.value().bundleInfos)) {
    return Failure::Failure(UnsafeNameError("the archive's project_build_info.json", *unsafe));
  }
  description.info = std::move(info).value();
  return description;
}

std::map<std::string, const BundleInfo*> ListedFiles(const ProjectBuildInfo& info) {
  std::map<std::string, const BundleInfo*> listed;
  for (const BundleInfo& bundle : info.bundleInfos) {
    if (bundle.bundleName != OrvoABConst::project_build_info) listed.emplace(bundle.bundleName, &bundle);  // it cannot list its own digest
  }
  return listed;
}

std::uint64_t ListedLimit(const BundleInfo& bundle) { return static_cast<std::uint64_t>(std::max<std::int64_t>(bundle.bundleSize, 0)); }

Result<std::vector<PlannedEntry>> Plan(const ArchiveInstall& install, const ZipReader& reader, const ProjectBuildInfo& info) {
  using Failure = Result<std::vector<PlannedEntry>>;
  std::map<std::string, const BundleInfo*> listed = ListedFiles(info);
  std::set<std::string> seen;
  std::vector<PlannedEntry> plan;
  for (std::size_t i = 0; i < reader.entryCount(); ++i) {
    const std::string& name = reader.entryName(i);
    if (!name.empty() && name.back() == '/') continue;  // a directory entry
    // A second entry of one name would replace the verified first one.
    if (!seen.insert(name).second)
      return Failure::Failure(Format("the archive holds two entries named \"{0}\"", tilehaven::MessageExcerpt(name)));
    if (name == OrvoABConst::project_build_info || name == ResourceSignature::description_signature) continue;  // read already
    auto file = listed.find(name);
    if (file == listed.end() && !IsUsableFileName(install.projectName, name)) {
      tilehaven::ConsoleLog::Warning(Format("{0}: the entry \"{1}\" is not a usable file name of project {2}; skipped", install.archivePath,
                                            tilehaven::MessageExcerpt(name), install.projectName));
      continue;
    }
    plan.push_back({i, file == listed.end() ? nullptr : file->second, reader.entrySize(i)});
  }
  for (const auto& [name, bundle] : listed) {
    if (!seen.contains(name)) return Failure::Failure(Format("the archive lacks {0}", name));
  }
  return plan;
}

std::uint64_t PlannedBytes(const std::vector<PlannedEntry>& plan) {
  std::uint64_t total = 0;
  for (const PlannedEntry& entry : plan)
    total += entry.listed != nullptr ? std::min(entry.declared, ListedLimit(*entry.listed)) : entry.declared;
  return total;
}

Status SystemFailure(const std::string& what, const std::string& path) {
  return Status::Failure(Format("cannot {0} {1}: {2}", what, path, std::strerror(errno)));
}

// Creates a new file and leaves its bytes to the queue.
Status WriteStaged(DiskQueue& queue, const std::string& path, std::string bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return SystemFailure("create", path);
  DiskQueue::File file = queue.Adopt(fd, path);
  queue.Write(file, 0, std::move(bytes));
  queue.SyncAndClose(file);
  return Status::Ok();
}

// Leaves a folder's flush to the queue, so that the names in it become durable.
Status SyncFolder(DiskQueue& queue, const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return SystemFailure("open", path);
  queue.SyncAndClose(queue.Adopt(fd, path));
  return Status::Ok();
}

// Writes and verifies the planned entries into the staging folder a step at a time, from a
// frame's slice or from the loop's wait for the next frame.
class Unpacker {
 public:
  Unpacker(const ArchiveInstall& install, const ZipReader& reader, const std::vector<PlannedEntry>& plan, std::string stagingPath,
           DiskQueue& queue, std::uint64_t unlistedLeft)
      : install_(install),
        reader_(reader),
        plan_(plan),
        stagingPath_(std::move(stagingPath)),
        queue_(queue),
        unlistedLeft_(unlistedLeft),
        total_(std::max<std::uint64_t>(PlannedBytes(plan), 1)) {}
  Unpacker(const Unpacker&) = delete;
  Unpacker& operator=(const Unpacker&) = delete;

  // Works until `deadline` (at least one chunk, unless the disk is behind or the next entry's
  // file is still being created).
  void Step(Deadline deadline) {
    try {
      while (!outcome_) {
        if (!copy_ && !StartNext()) return;
        Result<bool> finished = copy_->Continue(deadline);
        if (!finished) return Fail(Failure(finished.error()));
        if (!queue_.failure().empty()) return Fail(Status::Failure(queue_.failure()));
        if (install_.onProgress) install_.onProgress(static_cast<float>(std::min(done_ + copy_->written(), total_)) / total_);
        if (!finished.value()) return;
        if (Status verified = FinishEntry(); !verified) return Fail(verified);
        if (std::chrono::steady_clock::now() >= deadline) return;
      }
    } catch (const std::exception& error) {
      Fail(Status::Failure(error.what()));
    }
  }
  // Whether a step would do anything now.
  bool ready() { return !outcome_ && queue_.hasRoom() && (copy_ || !ahead_ || queue_.created(*ahead_)); }
  // Set once every entry is written and verified, or at the first failure.
  const std::optional<Status>& outcome() const { return outcome_; }

 private:
  const PlannedEntry& entry() const { return plan_[next_ - 1]; }
  void Fail(Status failure) {
    copy_.reset();
    outcome_ = std::move(failure);
  }
  Status Failure(const std::string& error) const {
    if (entry().listed == nullptr && copy_->oversized()) {
      return Status::Failure(Format("the entries of {0} that its description does not list hold more than {1} bytes together",
                                    install_.archivePath, ArchiveMaxUnlistedSize()));
    }
    return Status::Failure(error);
  }
  // Opens the next entry's copy into a file created ahead through the queue (a create may wait
  // for the file system's journal); false while that file is not there yet, and once no entry is
  // left (the outcome is then set).
  bool StartNext() {
    if (next_ == plan_.size()) {
      outcome_ = Status::Ok();
      return false;
    }
    if (!ahead_) ahead_ = CreateFor(next_);
    if (!queue_.created(*ahead_)) return false;
    if (!queue_.failure().empty()) {
      Fail(Status::Failure(queue_.failure()));
      return false;
    }
    const PlannedEntry& planned = plan_[next_++];
    DiskQueue::File file = *std::exchange(ahead_, std::nullopt);
    if (next_ < plan_.size()) ahead_ = CreateFor(next_);
    digest_ = tilehaven::Md5();
    std::uint64_t limit = planned.listed != nullptr ? ListedLimit(*planned.listed) : unlistedLeft_;
    Result<tilehaven::ZipEntryCopy> copy = tilehaven::ZipEntryCopy::StartInto(
        reader_, planned.index, queue_, file, StagedPath(planned), limit, [this](std::string_view chunk) { digest_.Update(chunk); });
    if (!copy) {
      Fail(Status::Failure(copy.error()));
      return false;
    }
    copy_.emplace(std::move(copy).value());
    return true;
  }
  std::string StagedPath(const PlannedEntry& planned) const { return stagingPath_ + "/" + reader_.entryName(planned.index); }
  DiskQueue::File CreateFor(std::size_t index) { return queue_.Create(StagedPath(plan_[index])); }
  Status FinishEntry() {
    std::uint64_t written = copy_->written();
    copy_.reset();
    done_ += written;
    if (entry().listed == nullptr) {
      unlistedLeft_ -= written;
    } else if (std::string md5 = digest_.Finish(); md5 != entry().listed->md5) {
      return Status::Failure(Format("{0} in the archive has the MD5 {1}, but the description lists {2}", reader_.entryName(entry().index),
                                    md5, entry().listed->md5));
    }
    return Status::Ok();
  }

  const ArchiveInstall& install_;
  const ZipReader& reader_;
  const std::vector<PlannedEntry>& plan_;
  std::string stagingPath_;
  DiskQueue& queue_;
  std::uint64_t unlistedLeft_;
  const std::uint64_t total_;
  std::uint64_t done_ = 0;
  std::size_t next_ = 0;
  std::optional<tilehaven::ZipEntryCopy> copy_;
  std::optional<DiskQueue::File> ahead_;  // the next entry's file, being created
  tilehaven::Md5 digest_;
  std::optional<Status> outcome_;
};

// Unpacks and verifies into the staging folder, then switches it in. The unpacking works a
// slice of each frame and in the time the loop waits for the next one; every file and the
// folder are on the device before the switch, without a frame waiting for the disk: the writes
// and flushes run beside the frames. The commit after the task makes the switch itself durable.
tilehaven::FrameTask<Status> StageAndSwitch(ArchiveInstall install, std::string stagingPath) {
  auto staged = [&](const std::string& name) { return stagingPath + "/" + name; };
  Deadline deadline = NextDeadline();
  Result<ZipReader> opened = ZipReader::Open(install.archivePath);
  if (!opened) co_return Status::Failure(opened.error());
  const ZipReader& reader = opened.value();
  std::uint64_t unlistedLeft = ArchiveMaxUnlistedSize();
  Result<Description> description = ReadDescription(install, reader, unlistedLeft);
  if (!description) co_return Status::Failure(description.error());
  Result<std::vector<PlannedEntry>> plan = Plan(install, reader, description.value().info);
  if (!plan) co_return Status::Failure(plan.error());
  fs::create_directories(stagingPath);
  DiskQueue queue;
  Unpacker unpacker(install, reader, plan.value(), stagingPath, queue, unlistedLeft);
  {
    tilehaven::IdleWork idle([&] { return unpacker.ready(); }, [&](Deadline until) { unpacker.Step(until); });
    while (true) {
      unpacker.Step(deadline);
      if (unpacker.outcome()) break;
      co_await tilehaven::NextFrame{};
      deadline = NextDeadline();
    }
  }
  if (!*unpacker.outcome()) co_return *unpacker.outcome();
  Status written = WriteStaged(queue, staged(OrvoABConst::project_build_info), description.value().bytes);
  if (written && description.value().signature) {
    written = WriteStaged(queue, staged(ResourceSignature::description_signature), *description.value().signature);
  }
  if (written) written = SyncFolder(queue, stagingPath);
  if (Status flushed = co_await tilehaven::UntilDone(queue); written && !flushed) written = flushed;
  if (!written) co_return written;
  co_return SwitchToStaging(install.projectName);
}

}  // namespace

tilehaven::FrameTask<Status> InstallProjectArchive(ArchiveInstall install) {
  StagingFolder staging(ArchiveStagingPath(install.projectName));
  Status installed = Status::Ok();
  try {
    installed = co_await StageAndSwitch(install, staging.path());
  } catch (const std::exception& error) {
    installed = Status::Failure(error.what());
  }
  if (!installed) co_return installed;
  // The staging folder now holds the old files, the archive among them.
  staging.Release();
  co_await RemoveFolderInSlices(staging.path());
  co_return Status::Ok();
}

}  // namespace OrvoABManager
