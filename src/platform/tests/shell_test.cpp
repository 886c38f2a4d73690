#include "platform/shell.h"

#include <gtest/gtest.h>

#include "base/fs.h"
#include "platform/tests/test_dir.h"

namespace vantrel::platform {
namespace {

// A document whose type has no program goes to Notepad, quoted; the other failures are left as the shell
// gave them, each with a reason the user can read.
TEST(OpenDocument, FallsBackToNotepadOnlyWhereNoProgramIsAssociated) {
  const std::string dir = test_support::FreshTestDir();
  const std::string doc = base::JoinPath(dir, "my config.json");
  ASSERT_TRUE(base::WriteFile(doc, "{}").ok());
  RecordingShellLauncher shell;

  ASSERT_TRUE(OpenDocument(shell, doc).ok());
  EXPECT_EQ(shell.Requests(), (std::vector<ShellOpenRequest>{{doc, ""}}));

  shell.SetUnassociatedExtension(".json");
  const base::Status direct = OpenPath(shell, doc);
  ASSERT_FALSE(direct.ok());
  EXPECT_TRUE(direct.error().Is(kShellNoAssociation));
  EXPECT_EQ(DescribeOpenFailure(direct.error()), "没有能打开它的程序");
  ASSERT_TRUE(OpenDocument(shell, doc).ok());
  EXPECT_EQ(shell.Requests().back(), (ShellOpenRequest{"notepad.exe", "\"" + doc + "\""}));

  const std::string gone = base::JoinPath(dir, "gone.json");
  const size_t before = shell.Requests().size();
  const base::Status missing = OpenDocument(shell, gone);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().Is(kShellNotFound));
  EXPECT_EQ(DescribeOpenFailure(missing.error()), "找不到该文件");
  EXPECT_EQ(shell.Requests().size(), before) << "Notepad was tried for a missing file";
}

}  // namespace
}  // namespace vantrel::platform
