// A test fixture with temporary data, built-in and cache roots, reset afterwards.
#pragma once

#include <gtest/gtest.h>

#include "platform/services/app_paths.h"
#include "platform/services/application.h"
#include "support/test_paths.h"

namespace OrvoABManager::test {

class ResourcePathsTest : public testing::Test {
 protected:
  void SetUp() override { tilehaven::AppPaths::Set({folder_ / "data", folder_ / "builtin", folder_ / "cache"}); }
  void TearDown() override {
    tilehaven::AppPaths::Reset();
    tilehaven::Application::Reset();
  }

  std::string DataRoot() const { return (folder_ / "data").string(); }
  std::string BuiltInRoot() const { return (folder_ / "builtin").string(); }

  tilehaven::test::TemporaryFolder folder_;
};

}  // namespace OrvoABManager::test
