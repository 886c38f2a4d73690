// A scratch folder for one test beside the test executable. Its name depends only on the executable and
// the test, so a death-test child that re-runs the test finds the same folder. Test code only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/fs.h"

namespace vantrel::platform::test_support {

// Empties and returns "<exe dir>/platform_tests.tmp/<suite>.<test>".
inline std::string FreshTestDir() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  auto exe = base::ExecutablePath();
  const std::string root =
      base::JoinPath(exe.ok() ? base::DirName(*exe) : std::string("."), "platform_tests.tmp");
  std::string dir = base::JoinPath(root, std::string(info->test_suite_name()) + "." + info->name());
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(dir), ec);
  std::filesystem::create_directories(std::filesystem::path(dir), ec);
  return dir;
}

inline std::string ReadAll(const std::string& path) {
  auto r = base::ReadFile(path);
  return r.ok() ? *r : std::string();
}

}  // namespace vantrel::platform::test_support
