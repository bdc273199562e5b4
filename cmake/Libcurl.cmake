# The static libcurl built by scripts/build-libcurl (HTTP and HTTPS only; see there for why),
# shared by the main build and the fuzz project.
set(TILEHAVEN_LIBCURL_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/deps/libcurl")
find_package(CURL CONFIG QUIET PATHS "${TILEHAVEN_LIBCURL_PREFIX}" NO_DEFAULT_PATH)
if(NOT CURL_FOUND)
  message(FATAL_ERROR "tilehaven's libcurl is not built: run scripts/setup (it runs scripts/build-libcurl)")
endif()
