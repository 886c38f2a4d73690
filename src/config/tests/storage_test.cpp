#include "config/storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "base/utf.h"
#else
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#endif

#include "base/fs.h"
#include "base/manual_ticks.h"
#include "base/sync.h"
#include "base/tests/temp_dir.h"
#include "base/tests/wait.h"
#include "config/default_config_fixture.h"
#include "config/json.h"

namespace vantrel::config {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fresh folder of this suite.
class TempDir : public base::testing::TempDir {
 public:
  TempDir() : base::testing::TempDir("vantrel-config-test-") {}
};

std::string Read(const std::string& path) {
  auto data = base::ReadFile(path);
  EXPECT_TRUE(data.ok()) << (data.ok() ? "" : data.error().message());
  return data.ok() ? *data : std::string();
}

void Write(const std::string& path, std::string_view data) {
  auto st = base::WriteFile(path, data);
  ASSERT_TRUE(st.ok()) << st.error().message();
}

// An environment variable set (or removed, with nullopt) for one scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)), old_(base::Getenv(name_)) {
    set(value);
  }
  ~ScopedEnv() { set(old_); }

 private:
  void set(const std::optional<std::string>& value) {
#ifdef _WIN32
    SetEnvironmentVariableW(base::Wide(name_).c_str(), value ? base::Wide(*value).c_str() : nullptr);
#else
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
#endif
  }
  std::string name_;
  std::optional<std::string> old_;
};

// Gives `to` the modification time of `from`, to the file system's full precision.
void CopyModTime(const std::string& from, const std::string& to) {
#ifdef _WIN32
  auto open = [](const std::string& path, DWORD access) {
    return CreateFileW(base::Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE src = open(from, GENERIC_READ);
  HANDLE dst = open(to, FILE_WRITE_ATTRIBUTES);
  FILETIME written{};
  ASSERT_TRUE(GetFileTime(src, nullptr, nullptr, &written));
  ASSERT_TRUE(SetFileTime(dst, nullptr, nullptr, &written));
  CloseHandle(src);
  CloseHandle(dst);
#else
  struct stat st {};
  ASSERT_EQ(stat(from.c_str(), &st), 0);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, to.c_str(), times, 0), 0);
#endif
}

std::string VersionFile(int version, std::string_view global = R"({"notify": true})") {
  return R"({"version": )" + std::to_string(version) + R"(, "global": )" + std::string(global) +
         R"(, "rules": [{"id": "vol", "trigger": {"type": "mouse_edge_wheel", "edge": "top"},
            "actions": [{"type": "volume_up", "params": {"steps": 1}}], "cooldown_ms": 300}]})";
}

// --- the data folder ---

TEST(ConfigDataDir, FromLocalAppDataThenTheRoamingFolder) {
#ifdef _WIN32
  const std::string local = "C:\\Users\\u\\AppData\\Local";
  const std::string roaming = "C:\\Users\\u\\AppData\\Roaming";
  const char* roaming_var = "APPDATA";
  const char* missing = "resolve user config dir: %AppData% is not defined";
#else
  const std::string local = "/home/u/.local-appdata";
  const std::string roaming = "/home/u/.config";
  const char* roaming_var = "XDG_CONFIG_HOME";
  const char* missing = "resolve user config dir: neither $XDG_CONFIG_HOME nor $HOME are defined";
  ScopedEnv home("HOME", std::nullopt);
#endif
  {
    ScopedEnv a("LOCALAPPDATA", local);
    ScopedEnv b(roaming_var, roaming);
    EXPECT_EQ(*AppDataDir(), base::JoinPath(local, "Vantrel"));
    EXPECT_EQ(*Path(), base::JoinPath(base::JoinPath(local, "Vantrel"), "config.json"));
  }
  for (const std::optional<std::string>& unset :
       {std::optional<std::string>(""), std::optional<std::string>()}) {
    ScopedEnv a("LOCALAPPDATA", unset);
    ScopedEnv b(roaming_var, roaming);
    EXPECT_EQ(*AppDataDir(), base::JoinPath(roaming, "Vantrel"));
  }
  {
    ScopedEnv a("LOCALAPPDATA", std::nullopt);
    ScopedEnv b(roaming_var, std::nullopt);
    auto dir = AppDataDir();
    ASSERT_FALSE(dir.ok());
    EXPECT_EQ(dir.error().message(), missing);
    auto path = Path();
    ASSERT_FALSE(path.ok());
    EXPECT_EQ(path.error().message(), missing);
    const LoadResult loaded = Load();
    EXPECT_FALSE(loaded.config.has_value());
    ASSERT_TRUE(loaded.error.has_value());
    EXPECT_EQ(loaded.error->message(), missing);
  }
}

TEST(ConfigDataDir, PortableModeBesideTheExecutable) {
  const std::string exe_dir = base::DirName(*base::ExecutablePath());
  const std::string marker = base::JoinPath(exe_dir, "config.json");
  ASSERT_FALSE(base::Exists(marker)) << "leftover " << marker;
  ScopedEnv local("LOCALAPPDATA", "somewhere-else");
  EXPECT_NE(*AppDataDir(), exe_dir);

  // Any entry of that name counts, a folder too; its content is not looked at.
  for (const bool as_folder : {false, true}) {
    SCOPED_TRACE(as_folder ? "folder" : "file");
    if (as_folder) {
      fs::create_directory(fs::path(marker));
    } else {
      Write(marker, "not even json");
    }
    struct Remove {
      std::string path;
      ~Remove() {
        std::error_code ec;
        fs::remove(fs::path(path), ec);
      }
    } remove{marker};
    EXPECT_EQ(*AppDataDir(), exe_dir);
    EXPECT_EQ(*Path(), marker);
  }
  EXPECT_NE(*AppDataDir(), exe_dir);
}

// --- reading ---

TEST(ConfigLoad, MissingFileGetsTheDefaultsWritten) {
  TempDir dir;
  const std::string path = base::JoinPath(dir.file("nested"), "config.json");
  const LoadResult first = LoadFile(path);
  ASSERT_TRUE(first.ok()) << first.error->message();
  EXPECT_EQ(*first.config, Default());
  EXPECT_EQ(Read(path), testing::kDefaultConfigJson);

  const LoadResult second = LoadFile(path);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second.config, Default());
  EXPECT_EQ(Read(path), testing::kDefaultConfigJson);
}

TEST(ConfigLoad, SizeLimit) {
  TempDir dir;
  const std::string path = dir.file("config.json");
  std::string at_limit = VersionFile(5);
  at_limit.append(static_cast<std::size_t>(kMaxConfigSize) - at_limit.size(), ' ');
  Write(path, at_limit);
  const LoadResult read_at_limit = LoadFile(path);
  ASSERT_TRUE(read_at_limit.ok()) << read_at_limit.error->message();
  EXPECT_EQ(read_at_limit.config->rules[0].id, "vol");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"config.json"});

  const std::string too_large = at_limit + " ";
  Write(path, too_large);
  const LoadResult recovered = LoadFile(path);
  ASSERT_TRUE(recovered.config.has_value());
  EXPECT_EQ(*recovered.config, Default());
  ASSERT_TRUE(recovered.error.has_value());
  EXPECT_TRUE(recovered.error->Is(kErrConfigCorrupted));
  EXPECT_FALSE(recovered.error->Is(kErrUnsupportedVersion));
  EXPECT_EQ(recovered.error->message(),
            "config corrupted, recovered from default: size 1048577 exceeds 1048576");
  EXPECT_EQ(Read(path + ".bak"), too_large);
  EXPECT_EQ(Read(path), testing::kDefaultConfigJson);
}

// A version-1 file of `n` empty rules.
std::string EmptyRulesV1(int n) {
  std::string out = R"({"version": 1, "rules": [{})";
  for (int i = 1; i < n; ++i) {
    out += ",{}";
  }
  return out + "]}";
}

TEST(ConfigLoad, UnusableFilesAreSetAsideAndReplacedByTheDefaults) {
  struct Case {
    std::string content;
    const base::ErrorKind* kind;
    std::string message_start;
  };
  const Case cases[] = {
      {"{", &kErrConfigCorrupted, "config corrupted, recovered from default: [json.exception.parse_error"},
      {R"({"version": "5"})", &kErrConfigCorrupted,
       "config corrupted, recovered from default: json: cannot unmarshal string into field version"},
      {"", &kErrConfigCorrupted, "config corrupted, recovered from default: "},
      {VersionFile(6), &kErrUnsupportedVersion,
       "unsupported config version, recovered from default: config version 6 is newer than supported 5"},
      {R"({"rules": []})", &kErrUnsupportedVersion,
       "unsupported config version, recovered from default: no migration from version 0 to 5"},
      {VersionFile(-3), &kErrUnsupportedVersion,
       "unsupported config version, recovered from default: no migration from version -3 to 5"},
      // Small in the old version, but every rule's members are written out by the upgrade: the result
      // would be set aside at the next start for its size.
      {EmptyRulesV1(20000), &kErrUnsupportedVersion,
       "unsupported config version, recovered from default: size "},
  };
  TempDir dir;
  const std::string path = dir.file("config.json");
  Write(path + ".bak", "an older backup");
  std::vector<std::string> set_aside{"an older backup"};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.content.substr(0, 40));
    Write(path, tc.content);
    const LoadResult loaded = LoadFile(path);
    ASSERT_TRUE(loaded.config.has_value());
    EXPECT_EQ(*loaded.config, Default());
    ASSERT_TRUE(loaded.error.has_value());
    EXPECT_TRUE(loaded.error->Is(*tc.kind));
    EXPECT_EQ(loaded.error->message().rfind(tc.message_start, 0), 0u) << loaded.error->message();
    // Callers wrap it and still recognise it.
    EXPECT_TRUE(base::Error::Wrap("reload", *loaded.error).Is(*tc.kind));
    EXPECT_NE(loaded.problem.what, ReadProblem::What::kNone);
    EXPECT_EQ(loaded.backup, path + ".bak");
    EXPECT_EQ(Read(path), testing::kDefaultConfigJson);
    // No backup is overwritten: the newest is "config.json.bak", the earlier ones move on, and the
    // oldest goes only when there are more than five.
    set_aside.insert(set_aside.begin(), tc.content);
    set_aside.resize(std::min<std::size_t>(set_aside.size(), kBackupsKept));
    std::vector<std::string> names{"config.json"};
    for (std::size_t n = 0; n < set_aside.size(); ++n) {
      const std::string name = n == 0 ? "config.json.bak" : "config.json.bak." + std::to_string(n);
      names.push_back(name);
      EXPECT_EQ(Read(dir.file(name)), set_aside[n]) << name;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.entries(), names);
  }
}

TEST(ConfigLoad, WhileRunningUnusableFilesAreLeftAsTheyAre) {
  struct Case {
    std::string content;
    ReadProblem::What what;
  };
  std::string too_large = VersionFile(5);
  too_large.append(static_cast<std::size_t>(kMaxConfigSize), ' ');
  const Case cases[] = {
      {"{\"version\": 5,\n  \"rules\": [],\n}", ReadProblem::What::kTrailingComma},
      {R"({"version": 5, "rules": [{"enabled": "yes"}]})", ReadProblem::What::kWrongType},
      {too_large, ReadProblem::What::kTooLarge},
      {VersionFile(6), ReadProblem::What::kVersion},
  };
  TempDir dir;
  const std::string path = dir.file("config.json");
  Write(path + ".bak", "an older backup");
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.content.substr(0, 40));
    Write(path, tc.content);
    const LoadResult loaded = LoadFile(path, 0ms, OnUnusable::kLeave);
    EXPECT_FALSE(loaded.config.has_value());
    ASSERT_TRUE(loaded.error.has_value());
    EXPECT_TRUE(loaded.error->Is(kErrConfigUnusable)) << loaded.error->message();
    EXPECT_EQ(loaded.problem.what, tc.what);
    EXPECT_TRUE(loaded.backup.empty());
    EXPECT_EQ(Read(path), tc.content);
    EXPECT_EQ(Read(path + ".bak"), "an older backup");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"config.json", "config.json.bak"}));
  }
  // The next readable version reads as usual.
  Write(path, VersionFile(5));
  const LoadResult fixed = LoadFile(path, 0ms, OnUnusable::kLeave);
  ASSERT_TRUE(fixed.ok()) << fixed.error->message();
  EXPECT_EQ(fixed.config->rules[0].id, "vol");
}

TEST(ConfigLoad, UnusableFileThatCannotBeSetAsideStaysUntouched) {
  TempDir dir;
  const std::string path = dir.file("config.json");
  Write(path, "{ half a config");
  Write(path + ".bak", "the newest backup");
  Write(path + ".bak.3", "an older backup");
  // A non-empty folder under the oldest backup's name makes the backups' move fail on every system.
  fs::create_directories(fs::path(path + ".bak.4") / "keep");

  const LoadResult loaded = LoadFile(path);
  EXPECT_FALSE(loaded.config.has_value());
  ASSERT_TRUE(loaded.error.has_value());
  EXPECT_FALSE(loaded.error->Is(kErrConfigCorrupted));
  EXPECT_EQ(loaded.error->message().rfind("back up unusable config ([json.exception.parse_error", 0), 0u)
      << loaded.error->message();
  EXPECT_NE(loaded.error->message().find("): rename "), std::string::npos) << loaded.error->message();
  EXPECT_EQ(Read(path), "{ half a config");
  EXPECT_EQ(Read(path + ".bak"), "the newest backup");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"config.json", "config.json.bak", "config.json.bak.3",
                                                     "config.json.bak.4"}));
}

TEST(ConfigLoad, OldVersionIsUpgradedAndWrittenBack) {
  TempDir dir;
  const std::string path = dir.file("config.json");
  Write(path, VersionFile(4, R"({"notify": true, "osd": {"position": "left", "margin": 10}})"));
  const LoadResult loaded = LoadFile(path);
  ASSERT_TRUE(loaded.ok()) << loaded.error->message();
  EXPECT_EQ(loaded.config->version, 5);
  EXPECT_EQ(loaded.config->global.osd, (OSDConfig{"bottom", 64}));

  const std::string written = Read(path);
  auto on_disk = UnmarshalConfig(written);
  ASSERT_TRUE(on_disk.ok());
  EXPECT_EQ(*on_disk, *loaded.config);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"config.json"});

  const LoadResult again = LoadFile(path);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again.config, *loaded.config);
  EXPECT_EQ(Read(path), written);

  // Version 1 takes every step at once.
  Write(path, VersionFile(1));
  const LoadResult v1 = LoadFile(path);
  ASSERT_TRUE(v1.ok());
  EXPECT_EQ(v1.config->rules.size(), 3u);
  EXPECT_EQ(UnmarshalConfig(Read(path))->version, 5);
}

TEST(ConfigLoad, GlobalSectionIsRepairedInMemoryOnly) {
  TempDir dir;
  const std::string path = dir.file("config.json");
  const std::string text = VersionFile(5, R"({"osd": {"position": "center", "margin": 1500}})");
  Write(path, text);
  const LoadResult loaded = LoadFile(path);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.config->global.osd, (OSDConfig{"bottom", 1000}));
  EXPECT_EQ(Read(path), text);
}

TEST(ConfigLoad, UnreadableFilesChangeNothing) {
  TempDir dir;
  // A folder where the file should be: its metadata reads, its content does not.
  const std::string folder = dir.file("config.json");
  fs::create_directory(fs::path(folder));
  const LoadResult loaded = LoadFile(folder);
  EXPECT_FALSE(loaded.config.has_value());
  ASSERT_TRUE(loaded.error.has_value());
  EXPECT_EQ(loaded.error->message().rfind("read config: ", 0), 0u) << loaded.error->message();
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"config.json"});

#ifndef _WIN32
  // A file where a folder should be: the metadata query fails without "not found".
  Write(dir.file("plain"), "x");
  const LoadResult below_file = LoadFile(base::JoinPath(dir.file("plain"), "config.json"));
  ASSERT_TRUE(below_file.error.has_value());
  EXPECT_EQ(below_file.error->message().rfind("stat config: ", 0), 0u) << below_file.error->message();
  EXPECT_EQ(Read(dir.file("plain")), "x");

  // The defaults cannot be written where no folder can be made.
  const LoadResult no_folder = LoadFile("/proc/self/vantrel-no-such-folder/config.json");
  ASSERT_TRUE(no_folder.error.has_value());
  EXPECT_FALSE(no_folder.config.has_value());
  EXPECT_EQ(no_folder.error->message().rfind("write default config: ", 0), 0u) << no_folder.error->message();
#endif
}

// --- writing ---

TEST(ConfigSave, ReplacesTheFileAndLeavesNoTemporary) {
  TempDir dir;
  const std::string path = base::JoinPath(base::JoinPath(dir.file("a"), "b"), "config.json");
  ASSERT_TRUE(Save(path, Default()).ok());
  EXPECT_EQ(Read(path), testing::kDefaultConfigJson);

  Config changed = Default();
  changed.global.enabled = false;
  changed.rules.resize(1);
  const auto saved = Save(path, changed);
  ASSERT_TRUE(saved.ok()) << saved.error().message();
  EXPECT_EQ(Read(path), *MarshalConfig(changed));
  EXPECT_EQ(fs::path(fs::path(path)).parent_path().filename().string(), "b");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(path).parent_path())) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"config.json"});
}

TEST(ConfigSave, FailuresLeaveTheOldFileAndNoTemporary) {
  TempDir dir;
  // The target is a non-empty folder: the final rename fails.
  const std::string blocked = dir.file("config.json");
  fs::create_directories(fs::path(blocked) / "keep");
  const auto replaced = Save(blocked, Default());
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.error().message().rfind("replace config: ", 0), 0u) << replaced.error().message();
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"config.json"});

  // The folder cannot be made: the error of that step comes back as it is.
  Write(dir.file("file"), "x");
  const auto no_folder = Save(base::JoinPath(dir.file("file"), "config.json"), Default());
  ASSERT_FALSE(no_folder.ok());
  EXPECT_EQ(no_folder.error().message().find("temp"), std::string::npos) << no_folder.error().message();

  // A value JSON cannot hold: nothing is created at all.
  Write(dir.file("keep.json"), "old");
  Config bad = Default();
  bad.rules[0].trigger.params["x"] = std::numeric_limits<double>::quiet_NaN();
  ASSERT_FALSE(Save(dir.file("keep.json"), bad).ok());
  EXPECT_EQ(Read(dir.file("keep.json")), "old");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"config.json", "file", "keep.json"}));
}

TEST(ConfigSave, ConcurrentWritersAlwaysLeaveOneCompleteVersion) {
  TempDir dir;
  const std::string path = dir.file("config.json");
  Config small = Default();
  small.rules.resize(1);
  const Config large = Default();
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (const Config* c : {static_cast<const Config*>(&small), &large}) {
    writers.emplace_back([&, c] {
      for (int i = 0; i < 20; ++i) {
        if (!Save(path, *c).ok()) {
          ++failures;
        }
      }
    });
  }
  for (auto& t : writers) {
    t.join();
  }
#ifndef _WIN32
  EXPECT_EQ(failures.load(), 0);  // Windows may refuse a replace while another is under way
#endif
  auto final_config = UnmarshalConfig(Read(path));
  ASSERT_TRUE(final_config.ok());
  EXPECT_TRUE(*final_config == small || *final_config == large);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"config.json"});
}

// --- watching ---

// A watcher on its own thread whose polls the test makes by hand: after Poll() returns, the poll and
// any callback it caused are over.
class Watcher {
 public:
  explicit Watcher(const std::string& path, WatchStart start = std::nullopt) {
    auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
    cancel_ = cancel;
    thread_ = base::GuardedThread("config-watch-test", [this, ctx = ctx, path, start] {
      Watch(
          ctx, path,
          [this](const base::Context& c) { return ticks_.Wait([&](auto d) { return c.WaitFor(d); }); },
          [this] { ++calls_; }, start);
    });
    EXPECT_TRUE(ticks_.WaitReady());
  }
  ~Watcher() {
    cancel_();
    thread_.Join();
  }
  // One poll; returns the calls so far.
  int Poll() {
    ticks_.Tick();
    return calls_.load();
  }

 private:
  std::atomic<int> calls_{0};
  base::ManualTicks ticks_;
  base::Context::CancelFunc cancel_;
  base::GuardedThread thread_;
};

// Writes through a side file moved into place, so that no poll sees a half-written file. As editors do,
// the move is tried again for a moment when it fails: under Wine a file that a reader holds open
// cannot always be replaced at once.
void Replace(const std::string& path, std::string_view data) {
  const std::string side = path + ".side";
  Write(side, data);
  base::Status moved = base::Rename(side, path);
  for (int attempt = 0; !moved.ok() && attempt < 200; ++attempt) {
    std::this_thread::sleep_for(1ms);
    moved = base::Rename(side, path);
  }
  ASSERT_TRUE(moved.ok()) << moved.error().message();
}

TEST(ConfigWatch, CallsOncePerChangeOfSizeOrTime) {
  TempDir dir;
  const std::string path = dir.file("config.json");
  Replace(path, "one");
  Watcher w(path);
  EXPECT_EQ(w.Poll(), 0);
  EXPECT_EQ(w.Poll(), 0);

  Replace(path, "two two");
  EXPECT_EQ(w.Poll(), 1);
  EXPECT_EQ(w.Poll(), 1);

  // The same bytes with the old time put back is no change.
  Write(dir.file("same"), "two two");
  CopyModTime(path, dir.file("same"));
  ASSERT_EQ(base::Stat(dir.file("same"))->mtime_ns, base::Stat(path)->mtime_ns);
  ASSERT_TRUE(base::Rename(dir.file("same"), path).ok());
  EXPECT_EQ(w.Poll(), 1);

  // A new time alone is a change.
  Replace(path, "TWO TWO");
  EXPECT_EQ(w.Poll(), 2);

  // A file that is gone is no change either; it coming back with another size is one.
  fs::remove(fs::path(path));
  EXPECT_EQ(w.Poll(), 2);
  EXPECT_EQ(w.Poll(), 2);
  Replace(path, "three three three");
  EXPECT_EQ(w.Poll(), 3);

  // Every Save is seen.
  ASSERT_TRUE(Save(path, Default()).ok());
  EXPECT_EQ(w.Poll(), 4);
  EXPECT_EQ(w.Poll(), 4);
}

// The program loads the file, then starts watching it: an edit in between must not become the state
// the watcher compares with.
TEST(ConfigWatch, ChangeBeforeTheFirstTickIsReported) {
  TempDir dir;
  const std::string path = dir.file("config.json");
  Replace(path, "loaded");
  Watcher w(path);
  Replace(path, "edited at once");
  EXPECT_EQ(w.Poll(), 1);
  EXPECT_EQ(w.Poll(), 1);
}

// The program hands the watcher the state it loaded: an edit made before the watcher's thread even ran is
// still a change.
TEST(ConfigWatch, TheStateTheCallerLoadedIsTheStart) {
  TempDir dir;
  const std::string path = dir.file("config.json");
  Replace(path, "loaded");
  const WatchStart loaded = *base::Stat(path);
  Replace(path, "edited before the watch began");
  Watcher w(path, loaded);
  EXPECT_EQ(w.Poll(), 1);
  EXPECT_EQ(w.Poll(), 1);
}

TEST(ConfigWatch, FileMissingAtStartIsFirstObservedWhenItAppears) {
  TempDir dir;
  const std::string path = dir.file("config.json");
  Watcher w(path);
  EXPECT_EQ(w.Poll(), 0);
  Replace(path, "first");
  EXPECT_EQ(w.Poll(), 0);
  EXPECT_EQ(w.Poll(), 0);
  Replace(path, "second!");
  EXPECT_EQ(w.Poll(), 1);
}

TEST(ConfigWatch, IntervalTickerPollsUntilCancelled) {
  TempDir dir;
  const std::string path = dir.file("config.json");
  Replace(path, "one");
  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  base::OneShot changed;
  base::GuardedThread t("watch-test", [&, ctx = ctx] { Watch(ctx, path, 5ms, [&] { changed.Fire(); }); });
  // Whatever the first poll saw, a second, different content is a change.
  for (int i = 0; i < 400 && !changed.WaitFor(10ms); ++i) {
    Replace(path, std::string(static_cast<std::size_t>(i % 7 + 2), 'x'));
  }
  cancel();
  t.Join();
  EXPECT_TRUE(changed.Fired());
}

// Editors save in place (truncate, then write; here in two steps) or through a file moved into place.
// A thousand quick rewrites while the watcher reloads at every change it sees, as the program does:
// nothing is set aside (a half-written file is unfinished, not broken), and the last write is applied.
TEST(ConfigWatch, StormOfRewritesAppliesTheLastOne) {
  auto text = [](int i) {
    Config c = Default();
    c.rules[0].id = "storm-" + std::to_string(i);
    return *MarshalConfig(c);
  };
  constexpr int kWrites = 1000;
  for (const bool atomic : {true, false}) {
    SCOPED_TRACE(atomic ? "moved into place" : "written in place");
    TempDir dir;
    const std::string path = dir.file("config.json");
    Write(path, text(0));
    std::mutex mu;
    std::string applied;
    int set_aside = 0;
    auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
    base::GuardedThread watcher = StartWatch(ctx, path, 1ms, [&] {
      const LoadResult r = LoadFile(path);
      std::lock_guard<std::mutex> lock(mu);
      if (r.error && (r.error->Is(kErrConfigCorrupted) || r.error->Is(kErrUnsupportedVersion))) {
        ++set_aside;
      }
      if (r.ok()) {
        applied = r.config->rules[0].id;
      }
    });
    for (int i = 1; i <= kWrites; ++i) {
      const std::string t = text(i);
      if (atomic) {
        Replace(path, t);
        continue;
      }
      auto f = base::File::Create(path);
      ASSERT_TRUE(f.ok());
      ASSERT_TRUE(f->Write(std::string_view(t).substr(0, t.size() / 2)).ok());
      ASSERT_TRUE(f->Write(std::string_view(t).substr(t.size() / 2)).ok());
      ASSERT_TRUE(f->Close().ok());
    }
    const std::string last = "storm-" + std::to_string(kWrites);
    bool done = false;
    for (auto end = std::chrono::steady_clock::now() + 30s;
         !done && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(5ms);
      std::lock_guard<std::mutex> lock(mu);
      done = applied == last;
    }
    cancel();
    watcher.Join();
    EXPECT_TRUE(done) << "applied " << applied;
    EXPECT_EQ(set_aside, 0);
    EXPECT_FALSE(base::Exists(path + ".bak"));
    EXPECT_EQ(Read(path), text(kWrites));
  }
}

// Watching as the program does: an edit is seen because the folder tells of it, not because of a look by
// time (an hour here), whichever way the file is written.
TEST(ConfigWatch, FolderNotificationsBringEveryKindOfEdit) {
  TempDir dir;
  const std::string path = dir.file("config.json");
  Replace(path, "loaded");
  std::atomic<int> calls{0};
  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  base::GuardedThread watcher = StartWatch(
      ctx, path, 1h, [&] { ++calls; }, *base::Stat(path));
  const std::function<void()> edits[] = {
      [&] { Replace(path, "moved into place"); },
      [&] {
        auto f = base::File::Create(path);  // in place: truncated, then written
        ASSERT_TRUE(f.ok());
        ASSERT_TRUE(f->Write("written in place, longer").ok());
        ASSERT_TRUE(f->Close().ok());
      },
      [&] { ASSERT_TRUE(Save(path, Default()).ok()); },
  };
  int want = 0;
  for (const auto& edit : edits) {
    edit();
    ++want;
    EXPECT_TRUE(base::testing::WaitUntil([&] { return calls.load() >= want; })) << "edit " << want;
  }
  cancel();
  watcher.Join();
}

// A folder that cannot be watched (here: not there yet, then removed) is looked at by time, and watched
// again once it can be.
TEST(ConfigWatch, FolderThatCannotBeWatchedIsLookedAtByTime) {
  TempDir dir;
  const std::string sub = dir.file("later");
  const std::string path = base::JoinPath(sub, "config.json");
  std::atomic<int> calls{0};
  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  base::GuardedThread watcher = StartWatch(ctx, path, 5ms, [&] { ++calls; });
  ASSERT_TRUE(base::MkdirAll(sub).ok());
  Replace(path, "first");
  // The first sight of the file is its starting state; the second content is a change.
  for (int i = 0; i < 2000 && calls.load() == 0; ++i) {
    Replace(path, std::string(static_cast<std::size_t>(i % 7 + 2), 'x'));
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_GE(calls.load(), 1);

  fs::remove_all(fs::path(sub));
  ASSERT_TRUE(base::MkdirAll(sub).ok());
  const int before = calls.load();
  Replace(path, "back again, and longer than before");
  EXPECT_TRUE(base::testing::WaitUntil([&] { return calls.load() > before; }));
  cancel();
  watcher.Join();
}

TEST(ConfigWatch, StopsPromptlyWhenCancelled) {
  TempDir dir;
  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  std::atomic<bool> returned{false};
  base::GuardedThread t("watch-test", [&, ctx = ctx] {
    Watch(ctx, dir.file("config.json"), 1h, [] {});
    returned = true;
  });
  const auto start = std::chrono::steady_clock::now();
  cancel();
  t.Join();
  EXPECT_TRUE(returned.load());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

}  // namespace
}  // namespace vantrel::config
