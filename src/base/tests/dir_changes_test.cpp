#include "base/dir_changes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "base/fs.h"
#include "base/tests/temp_dir.h"

namespace vantrel::base {
namespace {

using namespace std::chrono_literals;
using Woke = DirChanges::Woke;

TEST(DirChangesTest, WakesForEachKindOfChangeAndNotOtherwise) {
  testing::TempDir dir("vantrel-dir-changes-");
  const std::string file = dir.file("config.json");
  auto watch = DirChanges::Watch(dir.str());
  ASSERT_TRUE(watch.ok()) << watch.error().message();
  const Context ctx = Context::Background();
  EXPECT_EQ(watch->Wait(ctx, 0ms), Woke::kTimeout);

  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"created", [&] { ASSERT_TRUE(WriteFile(file, "one").ok()); }},
      {"written", [&] { ASSERT_TRUE(AppendFile(file, " two").ok()); }},
      {"replaced",
       [&] {
         ASSERT_TRUE(WriteFile(file + ".new", "three").ok());
         ASSERT_TRUE(Rename(file + ".new", file).ok());
       }},
      {"removed", [&] { ASSERT_TRUE(RemoveFile(file).ok()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    // Told once, however many steps the change took: a later wait finds nothing new.
    EXPECT_EQ(watch->Wait(ctx, 30s), Woke::kChanged);
    while (watch->Wait(ctx, 0ms) == Woke::kChanged) {
    }
    EXPECT_EQ(watch->Wait(ctx, 0ms), Woke::kTimeout);
  }
  // What is written inside a subfolder (the logs) is none of its business.
  const std::string log = JoinPath(dir.file("logs"), "app.log");
  ASSERT_TRUE(MkdirAll(dir.file("logs")).ok());
  ASSERT_TRUE(AppendFile(log, "a record\n").ok());
  while (watch->Wait(ctx, 100ms) == Woke::kChanged) {
  }
  ASSERT_TRUE(AppendFile(log, "another record\n").ok());
  EXPECT_EQ(watch->Wait(ctx, 0ms), Woke::kTimeout);
}

TEST(DirChangesTest, CancellingTheContextEndsTheWait) {
  testing::TempDir dir("vantrel-dir-changes-");
  auto watch = DirChanges::Watch(dir.str());
  ASSERT_TRUE(watch.ok());
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  std::thread canceller([cancel = cancel] { cancel(); });
  EXPECT_EQ(watch->Wait(ctx, 1h), Woke::kDone);
  canceller.join();
  EXPECT_EQ(watch->Wait(ctx, 1h), Woke::kDone);  // and every later one
}

TEST(DirChangesTest, AMissingFolderCannotBeWatched) {
  testing::TempDir dir("vantrel-dir-changes-");
  const auto watch = DirChanges::Watch(dir.file("missing"));
  ASSERT_FALSE(watch.ok());
  EXPECT_NE(watch.error().message().find("watch "), std::string::npos) << watch.error().message();
}

}  // namespace
}  // namespace vantrel::base
