#include "gui/update/updater.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <random>

#include "base/fs.h"
#include "gui/headless/headless_window.h"
#include "gui/update/install.h"
#include "gui/update/signature.h"
#include "gui/update/view.h"

namespace vantrel::gui::update {
namespace {

namespace fs = std::filesystem;

constexpr char kFeed[] = "https://releases.test/update-windows-amd64.json";
constexpr char kFileURL[] = "https://releases.test/Vantrel.exe";

// A server in memory: a body (or an error) per address, handed out in small chunks.
class FakeFetcher : public Fetcher {
 public:
  struct Answer {
    std::string body;
    std::string error;  // when set, the transfer ends with it after the body
  };
  std::map<std::string, Answer> answers;

  base::Status Get(const std::string& url, const ChunkSink& sink) override {
    auto it = answers.find(url);
    if (it == answers.end()) {
      return base::Error("GET " + url + ": status 404");
    }
    const Answer& a = it->second;
    for (size_t i = 0; i < a.body.size(); i += 4096) {
      if (!sink(std::string_view(a.body).substr(i, 4096), static_cast<std::int64_t>(a.body.size()))) {
        return base::Error("GET " + url + ": transfer stopped");
      }
    }
    if (!a.error.empty()) {
      return base::Error("GET " + url + ": " + a.error);
    }
    return {};
  }
};

// The surroundings of the updater: tasks and posts queued until Drain, the window counted, the restart
// recorded, the records kept in memory.
class FakeHost : public UpdaterHost {
 public:
  FakeHost() {
    auto [l, sink] = base::NewMemoryLogger();
    logger = l;
    lines = sink;
  }
  void Background(std::function<void()> fn) override { queue.push_back(std::move(fn)); }
  void Post(std::function<void()> fn) override { queue.push_back(std::move(fn)); }
  void ShowWindow() override { ++shown; }
  void Redraw() override {}
  base::Status Restart(const std::string& exe) override {
    restarted = exe;
    return restart_error.empty() ? base::Status() : base::Status(base::Error(restart_error));
  }
  base::Logger& log() override { return *logger; }

  void Drain() {
    while (!queue.empty()) {
      auto fn = std::move(queue.front());
      queue.pop_front();
      fn();
    }
  }
  bool Logged(std::string_view msg) const {
    for (const std::string& l : lines->Lines()) {
      if (l.find(std::string("msg=\"") + std::string(msg) + "\"") != std::string::npos) return true;
    }
    return false;
  }

  std::deque<std::function<void()>> queue;
  int shown = 0;
  std::string restarted;
  std::string restart_error;
  std::shared_ptr<base::Logger> logger;
  base::MemorySink* lines = nullptr;
};

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ =
        fs::temp_directory_path() / ("vantrel-update-test-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string file(std::string_view name) const { return base::JoinPath(path_.string(), name); }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

// One release: a key pair, the running program on disk and a signed newer build on the fake server.
struct Fixture {
  Fixture() {
    key = *GenerateKey();
    exe = dir.file("Vantrel.exe");
    EXPECT_TRUE(base::WriteFile(exe, old_build).ok());
    Publish(new_build);
  }
  // Puts `file` on the server with a manifest that describes `signed_file` (normally the same bytes).
  void Publish(const std::string& file, std::optional<std::string> signed_file = std::nullopt,
               std::string version = "0.3.0") {
    const std::string& described = signed_file ? *signed_file : file;
    Manifest m{version, kFileURL, static_cast<std::int64_t>(described.size()),
               *Sign(described, key.private_b64), "修复了若干问题"};
    fetcher.answers[kFeed] = {FormatManifest(m), ""};
    fetcher.answers[kFileURL] = {file, ""};
  }
  Updater Make() { return Updater({kFeed, key.public_b64, "0.2.0", exe}, fetcher, host); }

  TempDir dir;
  KeyPair key;
  std::string exe;
  std::string old_build = std::string(20000, 'o');
  std::string new_build = std::string(30000, 'n');
  FakeFetcher fetcher;
  FakeHost host;
};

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
         auto m = *ParseManifest(f.fetcher.answers[kFeed].body);
         m.url = "http://releases.test/Vantrel.exe";
         f.fetcher.answers[kFeed].body = FormatManifest(m);
       },
       Phase::kFailed, "update manifest rejected"},
      {"huge", [](Fixture& f) { f.fetcher.answers[kFeed].body = std::string(100000, ' '); }, Phase::kFailed,
       "update check failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool interactive : {true, false}) {
      Fixture f;
      c.feed(f);
      Updater up = f.Make();
      up.Check(interactive);
      EXPECT_EQ(up.status().phase, Phase::kChecking);
      f.host.Drain();
      EXPECT_TRUE(f.host.Logged(c.record));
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

  // The next start clears away the old program.
  RemoveReplaced(f.exe);
  EXPECT_EQ(f.dir.entries(), std::vector<std::string>{"Vantrel.exe"});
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
      {"signed by another key",
       [](Fixture& f) {
         f.key = *GenerateKey();
         f.Publish(f.new_build);
       },
       "update refused"},
      {"unsigned",
       [](Fixture& f) {
         auto m = *ParseManifest(f.fetcher.answers[kFeed].body);
         m.signature = Base64Encode(std::string(64, '\0'));
         f.fetcher.answers[kFeed].body = FormatManifest(m);
       },
       "update refused"},
      {"connection lost", [](Fixture& f) { f.fetcher.answers[kFileURL].error = "read: connection reset"; },
       "update download failed"},
      {"file gone", [](Fixture& f) { f.fetcher.answers.erase(kFileURL); }, "update download failed"},
      {"program cannot be moved aside", [](Fixture& f) { (void)base::RemoveFile(f.exe); },
       "update install failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // The key the program trusts is the first one made, whatever the case does to the signing key.
    const std::string trusted = f.key.public_b64;
    c.arrange(f);
    Updater up({kFeed, trusted, "0.2.0", f.exe}, f.fetcher, f.host);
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

// The window in its main states, driven by clicks; the frames go to VANTREL_UPDATER_PNG_DIR when set.
TEST(UpdaterWindow, OffersDownloadsAndExplains) {
  Fixture f;
  Fixture tampered;
  std::string bad = tampered.new_build;
  bad[7] ^= 1;
  tampered.Publish(bad, tampered.new_build);
  Updater up = f.Make();
  Updater refused = tampered.Make();
  Updater* shown = &up;
  headless::HeadlessWindow win(UpdaterWindowOptions());
  int closes = 0;
  win.SetView([&](Ui& u) { UpdaterView(u, *shown, [&] { ++closes; }); });
  win.Show();
  auto frame = [&](const char* name) {
    win.Render(true);
    win.Render(true);
    if (const char* dir = std::getenv("VANTREL_UPDATER_PNG_DIR")) {
      (void)win.SavePng(base::JoinPath(dir, std::string("updater-") + name + ".png"));
    }
  };
  auto click = [&](std::string_view what) {
    auto r = win.ui().Find(what);
    ASSERT_TRUE(r.has_value()) << what;
    win.Click({r->x + r->w / 2, r->y + r->h / 2});
    win.Render(true);
  };

  up.Check(true);
  f.host.Drain();
  frame("available");
  EXPECT_TRUE(win.ui().Find("发现新版本 0.3.0（当前版本 0.2.0）。"));
  click("立即更新");
  EXPECT_EQ(up.status().phase, Phase::kDownloading);
  // Half-way, as the first progress posts leave it.
  for (int i = 0; i < 6 && !f.host.queue.empty(); ++i) {
    auto fn = std::move(f.host.queue.front());
    f.host.queue.pop_front();
    fn();
  }
  EXPECT_GT(up.status().done, 0);
  EXPECT_LT(up.status().done, up.status().total);
  frame("downloading");
  EXPECT_TRUE(win.ui().Find("取消"));
  f.host.Drain();
  frame("restarting");
  EXPECT_TRUE(win.ui().Find("新版本已安装，正在重新启动…"));

  shown = &refused;
  refused.Check(true);
  tampered.host.Drain();
  frame("offer");
  click("立即更新");
  tampered.host.Drain();
  frame("refused");
  EXPECT_TRUE(win.ui().Find("更新文件未通过校验（签名无效或文件不完整），已拒绝安装，当前版本继续运行。"));
  click("关闭");
  EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace vantrel::gui::update
