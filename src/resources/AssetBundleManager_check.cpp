// AssetBundleManager's entries for the server queries and the update check.
#include "platform/util/composite_format.h"
#include "resources/AssetBundleManager.h"
#include "resources/CoroutineStarter.h"
#include "resources/requests/CheckResUpdateRequest.h"
#include "resources/requests/CheckResUpdatesRequest.h"
#include "resources/requests/GetFileFromServerRequest.h"
#include "resources/requests/GetProjectDependenciesRequest.h"
#include "resources/requests/GetProjectVersionRequest.h"
#include "resources/requests/IsHaveBuiltInResRequest.h"

namespace OrvoABManager {

using tilehaven::Format;
using tilehaven::WaitObject;

// Callers asking for the same project while a query runs get that running request, because the key
// holds only the project name. A change of the profile's update mode in the meantime reaches the
// next query, not the running one.
std::shared_ptr<GetProjectVersionRequest> AssetBundleManager::GetProjectVersion(const std::string& projectName) {
  // Read inside the call: before initialisation this throws to the caller and takes no key.
  UpdateMode updateModel = RequireProfile(projectName).updateModel;
  // The lambda may capture the locals by reference because it runs, if at all, before this call
  // returns.
  return ExecuteOnlyOnceAtATime<GetProjectVersionRequest>(
      Format("GetProjectVersion:{0}", projectName), [&]() -> std::shared_ptr<WaitObject> {
        // CreateProjectVersionInstance gives null when no query kind is set, and the request is
        // then built with that null. If it throws, nothing has been stored under the key yet, so
        // the next call starts afresh.
        auto request = std::make_shared<GetProjectVersionRequest>(CreateProjectVersionInstance());
        CoroutineStarter::StartRequest(request, request->GetProjectVersion(projectName, updateModel));
        return request;
      });
}

std::shared_ptr<GetFileFromServerRequest> AssetBundleManager::GetFileFromServer(const std::string& projectName, const std::string& version,
                                                                                const std::string& fileName) {
  // The URL is copied before the request exists, so a later SetProjectUpdateUrl does not redirect
  // a download already running.
  std::string url = RequireProfile(projectName).url;
  return ExecuteOnlyOnceAtATime<GetFileFromServerRequest>(
      Format("GetFileFromServer:{0}{1}{2}", projectName, version, fileName), [&]() -> std::shared_ptr<WaitObject> {
        auto request = std::make_shared<GetFileFromServerRequest>(url);
        CoroutineStarter::StartRequest(request, request->GetFileFromServer(projectName, version, fileName));
        return request;
      });
}

// No key is taken here, unlike in the two entries above: two calls in a row start two independent
// requests, each with its own completion.
std::shared_ptr<GetProjectDependenciesRequest> AssetBundleManager::GetProjectDependencies(const std::string& projectName) {
  return CoroutineStarter::StartNew(&GetProjectDependenciesRequest::GetProjectDependencies, projectName);
}

std::shared_ptr<CheckResUpdateRequest> AssetBundleManager::CheckResUpdate(const std::string& projectName) {
  return CoroutineStarter::StartNew(&CheckResUpdateRequest::CheckResUpdate, projectName);
}

std::shared_ptr<CheckResUpdatesRequest> AssetBundleManager::CheckResUpdates(const std::string& projectName) {
  return CoroutineStarter::StartNew(&CheckResUpdatesRequest::CheckResUpdates, projectName);
}

std::shared_ptr<IsHaveBuiltInResRequest> AssetBundleManager::IsHaveBuiltInRes(const std::string& projectName) {
  return CoroutineStarter::StartNew(&IsHaveBuiltInResRequest::IsHaveBuiltInRes, projectName);
}

}  // namespace OrvoABManager
