// Checking the download server address of the version-check answer.
#include "startup/download_server_address.h"

#include <string>

#include "platform/web/http_url.h"

tilehaven::Status CheckDownloadServerAddress(std::string_view address) {
  tilehaven::NormalisedUrl url = tilehaven::NormaliseHttpUrl(address);
  if (url.ok()) return tilehaven::Status::Ok();
  // A hostile value is quoted only in part.
  constexpr std::size_t kQuoted = 200;
  std::string shown(address.substr(0, kQuoted));
  if (address.size() > kQuoted) shown += "...";
  return tilehaven::Status::Failure("the download server address \"" + shown + "\" cannot be used: " + url.reason);
}
