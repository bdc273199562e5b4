// The resource manager's static façade.
//
// This file holds the once-at-a-time rule every keyed entry point goes through; the entry points
// themselves are declared beside it as the resource manager grows.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/wait_object.h"

namespace OrvoABManager {

class AssetBundleManager {
 public:
  // Starts an action and returns its wait object (in practice a request), or none.
  using AsyncOperationDelegate = std::function<std::shared_ptr<tilehaven::WaitObject>()>;

  // Running shared operations by key; an entry lives until its operation stops waiting.
  static std::map<std::string, std::shared_ptr<tilehaven::WaitObject>> async_cache;

  // The running operation for `key` as a T, started through `execute` when none runs. A cached
  // operation of another kind yields none.
  template <class T>
  static std::shared_ptr<T> ExecuteOnlyOnceAtATime(const std::string& key, const AsyncOperationDelegate& execute) {
    return std::dynamic_pointer_cast<T>(ExecuteOnlyOnceAtATimeUntyped(key, execute));
  }
  static std::shared_ptr<tilehaven::WaitObject> ExecuteOnlyOnceAtATimeUntyped(const std::string& key,
                                                                               const AsyncOperationDelegate& execute);
};

}  // namespace OrvoABManager
