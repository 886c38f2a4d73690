#include "update/updater.h"

#include <gtest/gtest.h>

#include "base/fs.h"
#include "update/install.h"
#include "update/signature.h"
#include "update/tests/fakes.h"

namespace vantrel::update {
namespace {

using fakes::Fixture;
using fakes::kFeed;
using fakes::kFileURL;
using fakes::Published;
using fakes::Republish;

// The raw SHA-512 digest of `data`, which the release key once signed alone.
std::string RawSha512(const std::string& data) {
  const std::string hex = Sha512Hex(data);
  std::string raw;
  for (size_t i = 0; i < hex.size(); i += 2) {
    raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return raw;
}

TEST(Updater, CheckOutcomes) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> feed;
    Phase phase;
    const char* record;
  };
  const Case cases[] = {
      {"newer", [](Fixture&) {}, Phase::kAvailable, "update available"},
      {"same", [](Fixture& f) { f.Publish(f.new_build, std::nullopt, "0.2.0"); }, Phase::kUpToDate,
       "no update available"},
      {"older", [](Fixture& f) { f.Publish(f.new_build, std::nullopt, "0.1.9"); }, Phase::kUpToDate,
       "no update available"},
      {"no answer", [](Fixture& f) { f.fetcher.answers.clear(); }, Phase::kFailed, "update check failed"},
      {"broken off", [](Fixture& f) { f.fetcher.answers[kFeed].error = "read: connection reset"; },
       Phase::kFailed, "update check failed"},
      {"not json", [](Fixture& f) { f.fetcher.answers[kFeed].body = "<html>"; }, Phase::kFailed,
       "update manifest rejected"},
      {"plain http download",
       [](Fixture& f) {
         auto m = Published(f.fetcher);
         m.url = "http://releases.test/Vantrel.exe";
         Republish(f.fetcher, m);
       },
       Phase::kFailed, "update manifest rejected"},
      // The signature covers the version: an older file cannot be passed off as a newer release.
      {"version raised without the key",
       [](Fixture& f) {
         f.Publish(f.old_build, std::nullopt, "0.2.0");
         auto m = Published(f.fetcher);
         m.version = "0.4.0";
         Republish(f.fetcher, m);
       },
       Phase::kFailed, "update manifest rejected"},
      {"size changed without the key",
       [](Fixture& f) {
         auto m = Published(f.fetcher);
         m.size += 1;
         Republish(f.fetcher, m);
       },
       Phase::kFailed, "update manifest rejected"},
      {"signed by another key",
       [](Fixture& f) {
         f.key = *GenerateKey();
         f.Publish(f.new_build);
       },
       Phase::kFailed, "update manifest rejected"},
      {"unsigned",
       [](Fixture& f) {
         auto m = Published(f.fetcher);
         m.signature = Base64Encode(std::string(64, '\0'));
         Republish(f.fetcher, m);
       },
       Phase::kFailed, "update manifest rejected"},
      // The former form, a signature of the file's digest alone, says nothing about the version.
      {"file digest signed alone",
       [](Fixture& f) {
         auto m = Published(f.fetcher);
         m.signature = *SignMessage(RawSha512(f.new_build), f.key.private_b64);
         Republish(f.fetcher, m);
       },
       Phase::kFailed, "update manifest rejected"},
      {"huge", [](Fixture& f) { f.fetcher.answers[kFeed].body = std::string(100000, ' '); }, Phase::kFailed,
       "update check failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool interactive : {true, false}) {
      Fixture f;
      // The key the program trusts is the first one made, whatever the case does to the signing key.
      const std::string trusted = f.key.public_b64;
      c.feed(f);
      Updater up({kFeed, trusted, "0.2.0", f.exe}, f.fetcher, f.host);
      up.Check(interactive);
      EXPECT_EQ(up.status().phase, Phase::kChecking);
      f.host.Drain();
      EXPECT_TRUE(f.host.Logged(c.record));
      if (c.record == std::string("update check failed")) {
        // An automatic check that cannot reach the feed is no warning; a rejected feed always is.
        EXPECT_TRUE(f.host.Logged(c.record, interactive ? "WARN" : "INFO"));
      }
      if (interactive) {
        EXPECT_EQ(up.status().phase, c.phase);
        EXPECT_GE(f.host.shown, 1);
      } else {
        // Automatic checks stay quiet unless there is something to offer.
        EXPECT_EQ(up.status().phase, c.phase == Phase::kAvailable ? Phase::kAvailable : Phase::kIdle);
        EXPECT_EQ(f.host.shown, c.phase == Phase::kAvailable ? 1 : 0);
      }
    }
  }
}

TEST(Updater, TrayCheckDuringAnAutomaticOneShowsItsOutcome) {
  Fixture f;
  f.fetcher.answers.clear();
  Updater up = f.Make();
  up.Check(false);
  up.Check(true);
  f.host.Drain();
  EXPECT_EQ(up.status().phase, Phase::kFailed);
  EXPECT_EQ(up.status().detail, std::string("GET ") + kFeed + ": status 404");
}

TEST(Updater, HttpFeedAllowsHttpDownloads) {
  EXPECT_TRUE(CheckDownloadURL("http://127.0.0.1:1/u.json", "http://127.0.0.1:1/Vantrel.exe").ok());
  EXPECT_TRUE(CheckDownloadURL("http://127.0.0.1:1/u.json", "https://a/Vantrel.exe").ok());
  EXPECT_FALSE(CheckDownloadURL("https://a/u.json", "http://a/Vantrel.exe").ok());
  EXPECT_FALSE(CheckDownloadURL("http://127.0.0.1:1/u.json", "file:///c:/Vantrel.exe").ok());
}

TEST(Updater, InstallsAVerifiedReleaseAndRestarts) {
  Fixture f;
  Updater up = f.Make();
  up.Check(true);
  f.host.Drain();
  ASSERT_EQ(up.status().phase, Phase::kAvailable);
  EXPECT_EQ(up.status().latest, "0.3.0");
  up.Install();
  EXPECT_EQ(up.status().phase, Phase::kDownloading);
  f.host.Drain();
  EXPECT_EQ(up.status().phase, Phase::kRestarting);
  EXPECT_EQ(up.status().done, static_cast<std::int64_t>(f.new_build.size()));
  EXPECT_EQ(f.host.restarted, f.exe);
  EXPECT_EQ(*base::ReadFile(f.exe), f.new_build);
  EXPECT_EQ(*base::ReadFile(ReplacedPath(f.exe)), f.old_build);
  EXPECT_EQ(f.dir.entries(), (std::vector<std::string>{"Vantrel.exe", "Vantrel.exe.old"}));
  EXPECT_TRUE(f.host.Logged("update installed"));
}

// The next start clears away what updates leave beside the program: the old program, and the staging
// file of a run that ended between writing it and moving it.
TEST(Updater, StartRemovesLeftovers) {
  fakes::TempDir dir;
  const std::string exe = dir.file("Vantrel.exe");
  for (const char* name : {"Vantrel.exe", "Vantrel.exe.old", "Vantrel-update-0123abcd4567ef89.tmp",
                           "Vantrel-update-.tmp", "config-1.tmp", "Vantrel-update-1.txt", "watchdog.exe"}) {
    ASSERT_TRUE(base::WriteFile(dir.file(name), "x").ok());
  }
  RemoveLeftovers(exe);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Vantrel-update-.tmp", "Vantrel-update-1.txt",
                                                     "Vantrel.exe", "config-1.tmp", "watchdog.exe"}));
}

// Between the check and the move another writer tries to change the staged file: it is either kept
// out (Windows: the file is shared for reading only) or caught when the moved file is read back
// through its handle; either way what lands at the program's name is what was verified, or nothing.
TEST(Updater, StagedFileMovesOnlyTheVerifiedBytes) {
  fakes::TempDir dir;
  const std::string verified = testing::ProgramWithVersion("0.3.0", 30000);
  const std::string exe = dir.file("Vantrel.exe");
  {
    auto staged = StagedFile::Write(dir.str(), verified);
    ASSERT_TRUE(staged.ok()) << staged.error().message();
    EXPECT_TRUE(IsStagingName(base::BaseName(staged->path())));
    const bool changed = base::WriteFile(staged->path(), testing::ProgramWithVersion("0.1.0", 30000)).ok();
    const base::Status moved = staged->MoveTo(exe);
    if (changed) {
      ASSERT_FALSE(moved.ok());
      EXPECT_TRUE(moved.error().Is(kRefused)) << moved.error().message();
      EXPECT_FALSE(base::Exists(exe));
    } else {
      ASSERT_TRUE(moved.ok()) << moved.error().message();
      EXPECT_EQ(*base::ReadFile(exe), verified);
    }
  }
  // A staged file dropped before its move goes with it.
  {
    auto staged = StagedFile::Write(dir.str(), verified);
    ASSERT_TRUE(staged.ok());
  }
  for (const std::string& name : dir.entries()) {
    EXPECT_FALSE(IsStagingName(name)) << name;
  }
}

// Whatever goes wrong after the offer, the running program stays as it was and no download is left.
TEST(Updater, FailedInstallsLeaveTheProgramAlone) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> arrange;
    const char* record;
  };
  const Case cases[] = {
      {"tampered",
       [](Fixture& f) {
         std::string bad = f.new_build;
         bad[12345] ^= 1;
         f.Publish(bad, f.new_build);
       },
       "update refused"},
      {"cut short by the server", [](Fixture& f) { f.Publish(f.new_build.substr(0, 1000), f.new_build); },
       "update refused"},
      {"longer than announced", [](Fixture& f) { f.Publish(f.new_build + "x", f.new_build); },
       "update refused"},
      // Signed, but the file is the running release (its version resource says 0.2.0): a downgrade
      // is refused whatever the manifest claims.
      {"older file under a newer version", [](Fixture& f) { f.Publish(f.old_build); }, "update refused"},
      {"no version resource", [](Fixture& f) { f.Publish(std::string(30000, 'n')); }, "update refused"},
      {"connection lost", [](Fixture& f) { f.fetcher.answers[kFileURL].error = "read: connection reset"; },
       "update download failed"},
      {"file gone", [](Fixture& f) { f.fetcher.answers.erase(kFileURL); }, "update download failed"},
      {"program cannot be moved aside", [](Fixture& f) { (void)base::RemoveFile(f.exe); },
       "update install failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    c.arrange(f);
    Updater up = f.Make();
    up.Check(true);
    f.host.Drain();
    ASSERT_EQ(up.status().phase, Phase::kAvailable);
    const std::vector<std::string> before = f.dir.entries();
    up.Install();
    f.host.Drain();
    EXPECT_EQ(up.status().phase, Phase::kFailed);
    EXPECT_FALSE(up.status().message.empty());
    EXPECT_TRUE(f.host.Logged(c.record));
    EXPECT_TRUE(f.host.restarted.empty());
    EXPECT_EQ(f.dir.entries(), before);
    if (base::Exists(f.exe)) {
      EXPECT_EQ(*base::ReadFile(f.exe), f.old_build);
    }
  }
}

TEST(Updater, CanceledDownloadKeepsTheOffer) {
  Fixture f;
  Updater up = f.Make();
  up.Check(true);
  f.host.Drain();
  up.Install();
  up.Cancel();
  f.host.Drain();
  EXPECT_EQ(up.status().phase, Phase::kAvailable);
  EXPECT_TRUE(f.host.Logged("update download canceled"));
  EXPECT_EQ(f.dir.entries(), std::vector<std::string>{"Vantrel.exe"});

  // Closing the window during a download forgets the offer; an automatic check finds it again.
  up.Install();
  up.Dismiss();
  f.host.Drain();
  EXPECT_EQ(up.status().phase, Phase::kIdle);
  up.Check(false);
  f.host.Drain();
  EXPECT_EQ(up.status().phase, Phase::kAvailable);
}

TEST(Updater, RestartThatFailsIsReported) {
  Fixture f;
  f.host.restart_error = "start Vantrel.exe: access denied";
  Updater up = f.Make();
  up.Check(true);
  f.host.Drain();
  up.Install();
  f.host.Drain();
  EXPECT_EQ(up.status().phase, Phase::kFailed);
  EXPECT_EQ(up.status().detail, "start Vantrel.exe: access denied");
  EXPECT_TRUE(f.host.Logged("update restart failed"));
  EXPECT_EQ(*base::ReadFile(f.exe), f.new_build);  // installed; the next start runs it
}

}  // namespace
}  // namespace vantrel::update
