// The launch action and the shell launch against the real shell.
#include <gtest/gtest.h>

#include "action/launch.h"
#include "platform/shell.h"

namespace vantrel::action {
namespace {

TEST(LaunchActionWin, ValidateAgainstTheFileSystem) {
  auto a = NewLaunchAction(nullptr);  // validating needs no shell
  // The expected text doubles each backslash because the message quotes the path in escaped form;
  // the raw literal passed in holds single ones.
  EXPECT_EQ(a->Validate({{"path", R"(C:\windows)"}}).error().message(),
            R"(launch_application: "C:\\windows" is a directory, want executable)");
  EXPECT_TRUE(a->Validate({{"path", R"(C:\windows\system32\notepad.exe)"}}).ok());
  const base::Status missing = a->Validate({{"path", R"(C:\no\such\thing.exe)"}});
  const std::string msg = missing.error().message();
  // rfind with start position 0 can match only at the beginning, so this pins the prefix and
  // leaves open whatever error text follows the colon.
  EXPECT_EQ(msg.rfind(R"(launch_application: "C:\\no\\such\\thing.exe": )", 0), 0u) << msg;
  EXPECT_TRUE(missing.error().Is(base::kNotExist));
}

TEST(ShellWin, MissingFileIsCode2) {
  const base::Status st = platform::OpenPath(*platform::NewSystemShellLauncher(), R"(C:\no\such\thing.exe)");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), R"(shell execute "C:\\no\\such\\thing.exe" failed: code 2)");
}

}  // namespace
}  // namespace vantrel::action
