// Which download server addresses a version-check answer may name.
#include <gtest/gtest.h>

#include <string>

#include "startup/download_server_address.h"

namespace {

TEST(DownloadServerAddressTest, OnlyAbsoluteHttpAndHttpsAddressesAreAccepted) {
  for (const char* good : {"http://127.0.0.1:8080", "https://cdn.example.com/res/", "HTTPS://Example.com"}) {
    EXPECT_TRUE(CheckDownloadServerAddress(good)) << good;
  }
  struct Case {
    const char* address;
    const char* reason;
  };
  for (const Case& bad :
       {Case{"file:///data/local", "not an http or https address"}, Case{"ftp://example.com", "not an http or https address"},
        Case{"/sdcard/res", "not an absolute address"}, Case{"", "not an absolute address"}, Case{"http://", "no host name"}}) {
    tilehaven::Status status = CheckDownloadServerAddress(bad.address);
    ASSERT_FALSE(status) << bad.address;
    EXPECT_EQ(status.error(), "the download server address \"" + std::string(bad.address) + "\" cannot be used: " + bad.reason);
  }
}

TEST(DownloadServerAddressTest, AnOverlongAddressIsQuotedInPart) {
  std::string address = "file://" + std::string(5000, 'a');
  tilehaven::Status status = CheckDownloadServerAddress(address);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(),
            "the download server address \"" + address.substr(0, 200) + "...\" cannot be used: not an http or https address");
}

}  // namespace
