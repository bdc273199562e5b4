// The once-at-a-time rule: concurrent callers of the same keyed action share one request.
#include "platform/frame_task.h"
#include "platform/process_reset.h"
#include "resources/AssetBundleManager.h"
#include "resources/CoroutineStarter.h"

namespace OrvoABManager {

using tilehaven::FrameTask;
using tilehaven::WaitObject;

std::map<std::string, std::shared_ptr<WaitObject>> AssetBundleManager::async_cache;

namespace {

const bool registered = (tilehaven::RegisterProcessReset([] { AssetBundleManager::async_cache.clear(); }), true);

// Removes the key when the operation stops waiting, or when the task is stopped with its owner
// (so that a destroyed CoroutineStarter never leaves a key taken for good).
class KeyRelease {
 public:
  KeyRelease(std::string key, const WaitObject* operation) : key_(std::move(key)), operation_(operation) {}
  KeyRelease(const KeyRelease&) = delete;
  KeyRelease& operator=(const KeyRelease&) = delete;
  ~KeyRelease() {
    auto& cache = AssetBundleManager::async_cache;
    auto at = cache.find(key_);
    if (at != cache.end() && at->second.get() == operation_) cache.erase(at);
  }

 private:
  std::string key_;
  const WaitObject* operation_;
};

FrameTask<> ReleaseWhenDone(std::string key, std::shared_ptr<WaitObject> operation) {
  KeyRelease release(std::move(key), operation.get());
  co_await operation;  // none waits one frame
}

}  // namespace

std::shared_ptr<WaitObject> AssetBundleManager::ExecuteOnlyOnceAtATimeUntyped(const std::string& key,
                                                                              const AsyncOperationDelegate& execute) {
  (void)registered;
  if (auto at = async_cache.find(key); at != async_cache.end()) return at->second;
  std::shared_ptr<WaitObject> operation = execute ? execute() : nullptr;
  async_cache[key] = operation;
  CoroutineStarter::Start(ReleaseWhenDone(key, operation));
  return operation;
}

}  // namespace OrvoABManager
