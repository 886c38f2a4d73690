// The program's life over the headless toolkit: the entry and Run on a thread of their own as the GUI
// thread, "config.json" and "app.log" in a temporary data folder, the real hotkey trigger over the
// simulated hotkey system and recording fakes for the pointer triggers and the system actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "action/delay.h"
#include "action/launch.h"
#include "action/notification.h"
#include "action/open_url.h"
#include "action/params.h"
#include "app/config_schema.h"
#include "app/entry.h"
#include "app/runtime.h"
#include "app/tray.h"
#include "base/fs.h"
#include "base/tests/wait.h"
#include "base/version.h"
#include "config/storage.h"
#include "gui/autostart.h"
#include "gui/headless/app_headless.h"
#include "platform/brightness.h"
#include "platform/headless/sim_desktop.h"
#include "platform/shell.h"
#include "platform/simulated_brightness.h"
#include "platform/system_ports.h"
#include "settings/window.h"
#include "trigger/hotkey.h"
#include "trigger/hotkey_headless.h"
#include "trigger/mouse_corner.h"
#include "trigger/mouse_edge_wheel.h"

namespace vantrel::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Starts and stops of the fake pointer triggers, by kind and corner or edge.
struct FakeTriggerLog {
  std::mutex mu;
  std::map<std::string, int> starts, stops;
  std::pair<int, int> Totals() {
    std::lock_guard<std::mutex> lock(mu);
    int a = 0, b = 0;
    for (auto& [k, n] : starts) {
      a += n;
    }
    for (auto& [k, n] : stops) {
      b += n;
    }
    return {a, b};
  }
};
FakeTriggerLog& Fakes() {
  static FakeTriggerLog* const f = new FakeTriggerLog();
  return *f;
}

class FakeTrigger : public trigger::Trigger {
 public:
  FakeTrigger(std::string type, std::string what, bool fail_start, bool fail_stop)
      : type_(std::move(type)), what_(std::move(what)), fail_(fail_start), fail_stop_(fail_stop) {}
  std::string ID() const override { return type_; }
  base::Status Start(const base::Context&, trigger::EmitFunc) override {
    if (fail_) {
      return base::Error("no hook today");
    }
    std::lock_guard<std::mutex> lock(Fakes().mu);
    ++Fakes().starts[what_];
    started_ = true;
    return {};
  }
  base::Status Stop() override {
    if (!started_) {
      return {};
    }
    if (fail_stop_) {
      return base::Error("hook stuck");
    }
    started_ = false;
    std::lock_guard<std::mutex> lock(Fakes().mu);
    ++Fakes().stops[what_];
    return {};
  }

 private:
  std::string type_, what_;
  bool fail_, fail_stop_;
  bool started_ = false;
};

class FakeAction : public action::Action {
 public:
  explicit FakeAction(std::string id) : id_(std::move(id)) {}
  base::Status Execute(const base::Context&, const config::Params&) override { return {}; }
  base::Status Validate(const config::Params&) const override { return {}; }

 private:
  std::string id_;
};

// The launch action as it meets a program that has gone since the rule was made: the real shell launch
// without the path check, which natively only accepts Windows paths.
class ShellLaunch : public FakeAction {
 public:
  explicit ShellLaunch(platform::ShellLauncher* shell) : FakeAction("shell_launch"), shell_(shell) {}
  base::Status Execute(const base::Context&, const config::Params& p) override {
    return platform::OpenPath(*shell_, action::GetString(p, "path"));
  }

 private:
  platform::ShellLauncher* shell_;
};

// The kinds this suite needs: the hotkey and the four runtime actions for real, stand-ins for the rest.
ProgramKinds StandInKinds() {
  ProgramKinds k;
  k.triggers = [](const trigger::Services& services) {
    std::vector<trigger::Kind> out{trigger::HotkeyKind()};
    auto pointers = std::make_shared<trigger::PointerWatch>(*services.displays);
    for (trigger::Kind kind :
         {trigger::CornerKind(pointers, services.log), trigger::EdgeWheelKind(pointers)}) {
      kind.make = [id = kind.id](const config::Params& p) -> base::Result<std::unique_ptr<trigger::Trigger>> {
        std::string what = id;
        for (const char* k : {"corner", "edge", "direction"}) {
          if (auto it = p.find(k); it != p.end() && it->second.is_string()) {
            what += ":" + it->second.get<std::string>();
          }
        }
        return std::unique_ptr<trigger::Trigger>(
            std::make_unique<FakeTrigger>(id, what, p.count("fail_start") != 0, p.count("fail_stop") != 0));
      };
      out.push_back(std::move(kind));
    }
    return out;
  };
  k.actions = [](const action::Services& s) {
    std::vector<action::Kind> out{action::DelayKind(), action::LaunchKind(s.shell),
                                  action::NotificationKind(s.log, s.toasts), action::OpenURLKind()};
    out.push_back(
        {"shell_launch", "启动程序", {}, [shell = s.shell] { return std::make_shared<ShellLaunch>(shell); }});
    for (const char* kind : {"brightness_up", "brightness_down", "switch_virtual_desktop", "volume_up",
                             "volume_down", "toggle_mute"}) {
      out.push_back({kind, kind, {}, [kind] { return std::make_shared<FakeAction>(kind); }});
    }
    return out;
  };
  return k;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) {
    out.push_back(l);
  }
  return out;
}

// The part of a record after the time stamp.
std::string Body(const std::string& line) {
  const auto sp = line.find(' ');
  return sp == std::string::npos ? line : line.substr(sp + 1);
}

config::Rule MakeRule(std::string id, std::string type, config::Params params,
                      std::vector<config::ActionConfig> actions) {
  config::Rule r;
  r.id = std::move(id);
  r.name = r.id;
  r.enabled = true;
  r.notify = true;
  r.priority = 100;
  r.trigger.type = std::move(type);
  r.trigger.params = std::move(params);
  r.actions = {std::move(actions), true};
  return r;
}

config::ActionConfig Act(std::string type, config::Params params = {}) {
  config::ActionConfig a;
  a.type = std::move(type);
  a.params = {std::move(params), true};
  return a;
}

// The screen's gamma ramp and the shell as a run keeps them, lent to its program: the test can look at
// them while the program runs and after it is gone.
class LentScreen : public platform::BrightnessSystem {
 public:
  explicit LentScreen(platform::BrightnessSystem& to) : to_(to) {}
  base::Result<std::vector<DisplayId>> Displays() override { return to_.Displays(); }
  Opened OpenMonitors(DisplayId display) override { return to_.OpenMonitors(display); }
  base::Result<platform::GammaRamp> ReadGammaRamp() override { return to_.ReadGammaRamp(); }
  base::Status WriteGammaRamp(const platform::GammaRamp& ramp) override { return to_.WriteGammaRamp(ramp); }

 private:
  platform::BrightnessSystem& to_;
};

class LentShell : public platform::ShellLauncher {
 public:
  explicit LentShell(platform::ShellLauncher& to) : to_(to) {}
  long long Open(const std::string& path, const std::string& args) override { return to_.Open(path, args); }

 private:
  platform::ShellLauncher& to_;
};

// One program run: the entry on a thread of its own with its own application object, data folder, Run
// key and stand-ins for the system.
class ProgramRun {
 public:
  struct Setup {
    std::string exe_dir;                         // where the supervisor is looked for; the root when empty
    std::map<std::string, std::string> run_key;  // the values under the Run key at start
  };

  explicit ProgramRun(const fs::path& root, const Setup& setup = {}) {
    for (const auto& [name, data] : setup.run_key) {
      EXPECT_TRUE(run_key_->Set(name, data).ok());
    }
    options_.run.app = &app_;
    // Edits reach the program because the folder tells of them; the look by time is only for folders
    // that cannot be watched, and must not be what these tests rely on.
    options_.run.watch_interval = 1h;
    options_.run.kinds = StandInKinds();
    options_.run.exe_dir = setup.exe_dir.empty() ? root.string() : setup.exe_dir;
    options_.run.system = [this] {
      platform::SystemPorts ports = platform::NewSystemPorts();
      ports.brightness = std::make_unique<LentScreen>(screen_);
      ports.shell = std::make_unique<LentShell>(shell_);
      return ports;
    };
    options_.run.on_runtime = [this](const std::shared_ptr<Runtime>& rt) {
      std::lock_guard<std::mutex> lock(mu_);
      runtime_ = rt;
    };
    thread_ = std::thread([this] { status_ = Main(options_); });
  }
  ~ProgramRun() { Quit(); }
  int Quit() {
    if (thread_.joinable()) {
      app_.Quit();
      thread_.join();
    }
    return status_;
  }
  int Join() {
    if (thread_.joinable()) {
      thread_.join();
    }
    return status_;
  }
  gui::Application& app() { return app_; }
  gui::MemoryRunKey& run_key() { return *run_key_; }
  // The screen without DDC/CI whose gamma ramp the program dims, and the shell it opens files with.
  platform::SimulatedBrightness& screen() { return screen_; }
  platform::RecordingShellLauncher& shell() { return shell_; }
  // The program's runtime once it has made one.
  std::shared_ptr<Runtime> runtime() {
    std::lock_guard<std::mutex> lock(mu_);
    return runtime_;
  }

 private:
  platform::SimulatedBrightness screen_;
  platform::RecordingShellLauncher shell_;
  const std::shared_ptr<gui::MemoryRunKey> run_key_ = std::make_shared<gui::MemoryRunKey>();
  gui::Application app_{run_key_};
  EntryOptions options_;
  std::mutex mu_;
  std::shared_ptr<Runtime> runtime_;
  std::thread thread_;
  std::atomic<int> status_{-1};
};

// Runs `read` on the program's GUI thread, where the settings window lives, and returns what it gives.
template <typename F>
auto OnGui(ProgramRun& p, F read) -> decltype(read()) {
  auto got = std::make_shared<std::promise<decltype(read())>>();
  p.app().Post([got, read] { got->set_value(read()); });
  return got->get_future().get();
}

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gui::headless::Reset();
    root_ = fs::temp_directory_path() / ("vantrel-runtime-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    ::setenv("LOCALAPPDATA", root_.string().c_str(), 1);
    data_ = root_ / "Vantrel";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path Log() const { return data_ / "logs" / "app.log"; }
  fs::path Cfg() const { return data_ / "config.json"; }
  std::vector<std::string> Records() const { return Lines(ReadAll(Log())); }
  int Count(const std::string& needle) const {
    int n = 0;
    for (const auto& l : Records()) {
      n += l.find(needle) != std::string::npos;
    }
    return n;
  }
  // Waits until `needle` occurs at least `n` times in "app.log".
  bool WaitFor(const std::string& needle, int n = 1) const {
    return base::testing::WaitUntil([&] { return Count(needle) >= n; });
  }
  // The program watches the file from the state it loaded, so a write after "rules applied" is a change.
  void Write(const config::Config& c) { ASSERT_TRUE(config::Save(Cfg().string(), c).ok()); }
  config::Config WithRules(std::vector<config::Rule> rules) {
    config::Config c = config::Default();
    c.rules = {std::move(rules), true};
    return c;
  }

  platform::headless::SimDesktop desktop_;  // where the capsule's pointer hook installs
  fs::path root_, data_;
};

TEST_F(RuntimeTest, FirstStartHandOverAndOrderlyQuit) {
  ProgramRun first(root_);
  ASSERT_TRUE(WaitFor("msg=\"tray created\""));  // the end of start
  EXPECT_EQ(ReadAll(Cfg()), ReadAll(fs::path(std::getenv("VANTREL_TESTDATA")) / "config" / "default.json"));

  // A second start hands over its command line and ends with status 0, without the marker.
  {
    gui::Application second_app;
    EntryOptions o;
    o.run.app = &second_app;
    o.run.exe_dir = root_.string();
    EXPECT_EQ(Main(o), 0);
  }
  ASSERT_TRUE(WaitFor("msg=\"second instance requested\" args=0"));
  EXPECT_FALSE(fs::exists(data_ / "logs" / "clean-quit.flag"));

  EXPECT_EQ(first.Quit(), 0);
  EXPECT_TRUE(fs::exists(data_ / "logs" / "clean-quit.flag"));
  EXPECT_TRUE(fs::exists(data_ / "logs" / "core-crash.log"));

  std::vector<std::string> got;
  for (const auto& l : Records()) {
    std::string b = Body(l);
    // Trigger starts come in no fixed order, and the first instance hears of the second whenever it does.
    if (b.find("msg=\"trigger started\"") != std::string::npos) {
      continue;
    }
    if (b.find("msg=\"second instance requested\"") != std::string::npos ||
        b.find("msg=\"settings window opened\"") != std::string::npos) {
      continue;
    }
    // The updater says it is registered when the application is ready, right after the start.
    if (b.find("msg=\"updater plugin registered\"") != std::string::npos) {
      continue;
    }
    got.push_back(b.substr(0, b.find(" version=\"Vantrel")));
  }
  const std::vector<std::string> want = {
      "level=INFO msg=starting",
      "level=INFO msg=\"single instance acquired\"",
      "level=INFO msg=\"config loaded\" version=5 rules=6 enabled=true",
      "level=INFO msg=\"rules applied\" active=6 bad=0 triggers=5",
      "level=INFO msg=\"tray created\"",
      "level=INFO msg=starting",
      "level=INFO msg=\"another instance is running; command line handed over\"",
      "level=INFO msg=bye",
      "level=INFO msg=\"runtime stopped\"",
      "level=INFO msg=\"application exited\"",
      "level=INFO msg=bye",
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(Count("msg=\"settings window opened\""), 1);  // what a second start asks for
  EXPECT_EQ(Count("msg=\"trigger started\""), 5);
  EXPECT_EQ(Count("msg=\"updater plugin registered\" window_language=zh"), 1);
  EXPECT_EQ(Count("msg=\"trigger started\" type=mouse_corner rule=desktop-left-bottom"), 1);
  EXPECT_EQ(Count("supervisor"), 0);                               // no watchdog.exe beside the program
  EXPECT_EQ(Fakes().Totals().first - Fakes().Totals().second, 0);  // every started trigger stopped
}

// The native build's screen has no DDC/CI monitor, so brightness changes dim its (simulated) gamma ramp.
TEST_F(RuntimeTest, QuitTakesTheSoftwareDimmingBack) {
  ProgramRun p(root_);
  const base::Result<platform::GammaRamp> undimmed = p.screen().ReadGammaRamp();
  ASSERT_TRUE(undimmed.ok());
  ASSERT_TRUE(WaitFor("msg=\"tray created\""));
  ASSERT_TRUE(base::testing::WaitUntil([&] { return p.runtime() != nullptr; }));
  const platform::BrightnessResult dimmed = p.runtime()->services().brightness->Adjust(-30);
  ASSERT_TRUE(dimmed.gamma);
  ASSERT_NE(p.screen().ReadGammaRamp().value(), *undimmed);
  EXPECT_EQ(p.Quit(), 0);
  EXPECT_EQ(p.screen().ReadGammaRamp().value(), *undimmed);
  EXPECT_EQ(Count("gamma restore failed"), 0);
}

TEST_F(RuntimeTest, OnlyTheRunningInstanceRotatesTheLog) {
  const auto grow_log = [&](char fill) {
    std::ofstream(Log(), std::ios::binary | std::ios::app)
        << std::string(base::kLogRotateBytes, fill) << "\n";
  };
  fs::create_directories(Log().parent_path());
  grow_log('a');
  ProgramRun first(root_);
  ASSERT_TRUE(WaitFor("msg=\"tray created\""));
  EXPECT_EQ(fs::file_size(Log().string() + ".old"), static_cast<std::uintmax_t>(base::kLogRotateBytes) + 1);

  // The running instance's log grows past the limit; a second start must leave it where it is.
  grow_log('b');
  {
    gui::Application second_app;
    EntryOptions o;
    o.run.app = &second_app;
    o.run.exe_dir = root_.string();
    EXPECT_EQ(Main(o), 0);
  }
  EXPECT_EQ(fs::file_size(Log().string() + ".old"), static_cast<std::uintmax_t>(base::kLogRotateBytes) + 1);
  EXPECT_EQ(first.Quit(), 0);
  // The running instance's records down to its last one are in "app.log".
  const auto recs = Records();
  ASSERT_GE(recs.size(), 2u);
  EXPECT_EQ(Body(recs[recs.size() - 2]), "level=INFO msg=\"application exited\"");
  EXPECT_EQ(Body(recs.back()), "level=INFO msg=bye");
  EXPECT_EQ(Count("msg=\"another instance is running; command line handed over\""), 1);
}

TEST_F(RuntimeTest, ReloadKeepsUnchangedTriggersAndReplacesChangedOnes) {
  config::Config c = WithRules({
      MakeRule("corner", "mouse_corner", {{"corner", "top_left"}}, {Act("switch_virtual_desktop")}),
      MakeRule("wheel", "mouse_edge_wheel", {{"edge", "top"}}, {Act("volume_up")}),
  });
  Write(c);
  ProgramRun p(root_);
  ASSERT_TRUE(WaitFor("msg=\"rules applied\" active=2 bad=0 triggers=2"));
  const auto before = Fakes().Totals();

  c.rules[0].cooldown_ms = 1234;
  Write(c);
  ASSERT_TRUE(WaitFor("msg=\"rules applied\"", 2));
  EXPECT_EQ(Fakes().Totals(), before);  // nothing stopped, nothing started

  c.rules[0].trigger.params["corner"] = "bottom_right";
  Write(c);
  ASSERT_TRUE(WaitFor("msg=\"rules applied\"", 3));
  EXPECT_EQ(Fakes().Totals(), std::make_pair(before.first + 1, before.second + 1));
  {
    std::lock_guard<std::mutex> lock(Fakes().mu);
    EXPECT_GE(Fakes().stops["mouse_corner:top_left"], 1);
    EXPECT_GE(Fakes().starts["mouse_corner:bottom_right"], 1);
  }
  EXPECT_EQ(p.Quit(), 0);
  EXPECT_EQ(Count("msg=\"runtime stopped\""), 1);
}

TEST_F(RuntimeTest, UnusableEditsWhileRunningLeaveTheFileAndTheRulesAndAreShown) {
  Write(WithRules({MakeRule("wheel", "mouse_edge_wheel", {{"edge", "left"}}, {Act("volume_up")})}));
  ProgramRun p(root_);
  ASSERT_TRUE(WaitFor("msg=\"rules applied\" active=1 bad=0 triggers=1"));
  const auto before = Fakes().Totals();
  // Put in place whole, as editors do: a poll must never see the file half-written.
  const auto put = [&](const std::string& text) {
    ASSERT_TRUE(base::WriteFile(Cfg().string() + ".new", text).ok());
    ASSERT_TRUE(base::Rename(Cfg().string() + ".new", Cfg().string()).ok());
  };
  struct Case {
    std::string text;
    std::string record;  // the WARN record's place
    std::string told;    // the notification's body
  };
  std::string too_large = "{\"version\": 5}";
  too_large.append(static_cast<std::size_t>(config::kMaxConfigSize), ' ');
  const Case cases[] = {
      {"{\n  \"version\": 5,\n  \"rules\": [],\n}", "line=3 column=14",
       "config.json 第 3 行第 14 列：多余的逗号，仍在使用上次的规则"},
      {R"({"version": 5, "rules": [{"id": 7}]})", "line=0 column=0",
       "config.json：「rules[0].id」的值应为文本（带引号），仍在使用上次的规则"},
      {too_large, "line=0 column=0",
       "config.json：文件过大（1048590 字节，最多读取 1 MB），仍在使用上次的规则"},
      {R"({"version": 99, "rules": []})", "line=0 column=0",
       "config.json：文件的版本无法识别，可能来自更新的 Vantrel，仍在使用上次的规则"},
  };
  std::size_t shown = 0;
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.told);
    put(tc.text);
    ASSERT_TRUE(WaitFor("level=WARN msg=\"config not applied; the rules in use stay\"", ++shown));
    const auto recs = Records();
    const auto last = std::find_if(recs.rbegin(), recs.rend(), [](const std::string& r) {
      return r.find("config not applied") != std::string::npos;
    });
    EXPECT_NE(last->find(tc.record), std::string::npos) << *last;
    ASSERT_TRUE(
        base::testing::WaitUntil([&] { return gui::headless::GetRecord().notifications.size() == shown; }));
    EXPECT_EQ(gui::headless::GetRecord().notifications.back().body, tc.told);
    EXPECT_EQ(p.runtime()->ConfigProblem(), tc.told);
    EXPECT_EQ(ReadAll(Cfg()), tc.text);
    EXPECT_FALSE(fs::exists(data_ / "config.json.bak"));
  }
  EXPECT_EQ(Count("msg=\"rules applied\""), 1);
  EXPECT_EQ(Fakes().Totals(), before);
  EXPECT_EQ(p.runtime()->CurrentConfig()->rules.size(), 1u);
  EXPECT_EQ(p.runtime()->activity().Read().front().text, std::rbegin(cases)->told);

  // The next readable version is applied as usual, and the problem is gone.
  Write(WithRules({MakeRule("corner", "mouse_corner", {{"corner", "top_left"}}, {Act("volume_up")})}));
  ASSERT_TRUE(WaitFor("msg=\"rules applied\" active=1 bad=0 triggers=1", 2));
  EXPECT_EQ(p.runtime()->ConfigProblem(), "");
  EXPECT_EQ(gui::headless::GetRecord().notifications.size(), shown);
}

TEST_F(RuntimeTest, SharedHotkeyStartsOneTriggerThatFiresTheLaterRule) {
  config::Config c = WithRules({
      MakeRule("first", "hotkey", {{"hotkey", "ctrl+alt+n"}},
               {Act("show_notification", {{"title", "A"}, {"text", "a"}})}),
      MakeRule("second", "hotkey", {{"hotkey", "ctrl+alt+n"}},
               {Act("show_notification", {{"title", "B"}, {"text", "b"}})}),
  });
  c.rules[1].priority = 50;
  c.global.log_level = "info";
  Write(c);
  ProgramRun p(root_);
  ASSERT_TRUE(WaitFor("msg=\"rules applied\" active=2 bad=0 triggers=1"));
  EXPECT_EQ(Count("msg=\"trigger started\" type=hotkey rule=second"), 1);
  ASSERT_TRUE(base::testing::WaitUntil([] { return trigger::headless::IsHotkeyRegistered(3, 'N'); }));
  ASSERT_TRUE(trigger::headless::PressHotkey(3, 'N'));
  ASSERT_TRUE(WaitFor("msg=\"rule fired\" rule=first event=hotkey actions=1"));
  ASSERT_TRUE(base::testing::WaitUntil([] { return !gui::headless::GetRecord().notifications.empty(); }));
  ASSERT_EQ(gui::headless::GetRecord().notifications.size(), 1u);
  EXPECT_EQ(gui::headless::GetRecord().notifications[0].title, "A");
  EXPECT_EQ(Count("rule action ok"), 0);  // a debug record at info level

  // The level follows the file at the reload.
  c.global.log_level = "debug";
  Write(c);
  ASSERT_TRUE(WaitFor("msg=\"rules applied\"", 2));
  ASSERT_TRUE(trigger::headless::PressHotkey(3, 'N'));
  EXPECT_TRUE(WaitFor("level=DEBUG msg=\"rule action ok\" rule=first action=show_notification"));
  EXPECT_EQ(p.Quit(), 0);
  EXPECT_FALSE(trigger::headless::IsHotkeyRegistered(3, 'N'));
}

TEST_F(RuntimeTest, TriggerFailuresAndNoTriggers) {
  config::Config c = WithRules({
      MakeRule("bad-key", "hotkey", {{"hotkey", "ctrl+f1"}}, {Act("delay", {{"ms", 1}})}),
      MakeRule("no-hook", "mouse_corner", {{"corner", "top_left"}, {"fail_start", true}}, {Act("volume_up")}),
  });
  c.global.theme = "dark";
  Write(c);
  ProgramRun p(root_);
  // Each failure is its rule's problem: counted in the record and kept with its reason.
  ASSERT_TRUE(WaitFor("level=WARN msg=\"rules applied\" active=2 bad=0 triggers=0 failed=2"));
  EXPECT_EQ(
      Count(
          R"(level=ERROR msg="trigger instantiate failed" type=hotkey err="hotkey: unsupported key \"f1\"")"),
      1);
  EXPECT_EQ(Count(R"(level=ERROR msg="trigger start failed" type=mouse_corner err="no hook today")"), 1);
  EXPECT_EQ(Count("level=WARN msg=\"no triggers started; check rule configuration\""), 1);
  EXPECT_EQ(p.app().GetThemeSource(), gui::ThemeSource::kDark);
  const TriggerFailures failed = p.runtime()->trigger_failures();
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_TRUE(failed.at("bad-key").Is(trigger::kHotkeyUnsupportedKey));
  EXPECT_EQ(failed.at("no-hook").message(), "no hook today");
  // The activity page says which rules will never fire, and why. Trigger starts come in no fixed order.
  std::vector<std::string> texts;
  for (const rule::ActivityEntry& e : p.runtime()->activity().Read()) {
    texts.push_back(e.text);
  }
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "已应用配置：2 条规则启用中，0 个触发器在运行");
  std::sort(texts.begin() + 1, texts.end());
  EXPECT_EQ(texts[1],
            "触发器未能启动：全局快捷键，规则「bad-key」不会被触发：hotkey: unsupported key \"f1\"");
  EXPECT_EQ(texts[2], "触发器未能启动：鼠标进入屏幕角落，规则「no-hook」不会被触发：no hook today");

  // Rules that want no trigger have none to fail.
  for (auto& r : c.rules) {
    r.enabled = false;
  }
  Write(c);
  ASSERT_TRUE(WaitFor("level=INFO msg=\"rules applied\" active=2 bad=0 triggers=0", 1));
  EXPECT_EQ(Count("no triggers started"), 2);
  EXPECT_TRUE(p.runtime()->trigger_failures().empty());
}

// A hotkey another program holds: every rule of that combination is marked in the settings window with
// the reason, and the mark goes once an apply starts the trigger.
TEST_F(RuntimeTest, TakenHotkeyMarksItsRulesInTheSettingsWindow) {
  trigger::headless::SetHotkeyTakenElsewhere(3, 'T', true);
  config::Config c = WithRules({
      MakeRule("taken", "hotkey", {{"hotkey", "ctrl+alt+t"}}, {Act("volume_up")}),
      MakeRule("also-taken", "hotkey", {{"hotkey", "ctrl+alt+t"}}, {Act("volume_down")}),
      MakeRule("free", "hotkey", {{"hotkey", "ctrl+alt+y"}}, {Act("volume_up")}),
  });
  Write(c);
  ProgramRun p(root_);
  ASSERT_TRUE(WaitFor("level=WARN msg=\"rules applied\" active=3 bad=0 triggers=1 failed=2"));
  ASSERT_TRUE(WaitFor("msg=\"tray created\""));  // the settings window is made by now
  const auto marks = [&] {
    return OnGui(p, [&p] {
      const settings::WindowState& s = p.runtime()->SettingsWindow()->state();
      return std::vector<std::string>{s.StartFailureOf("taken"), s.StartFailureOf("also-taken"),
                                      s.StartFailureOf("free")};
    });
  };
  EXPECT_EQ(marks(),
            (std::vector<std::string>{"热键已被其他程序或规则占用", "热键已被其他程序或规则占用", ""}));

  trigger::headless::SetHotkeyTakenElsewhere(3, 'T', false);
  c.rules[2].cooldown_ms = 7;  // any change makes the runtime apply again
  Write(c);
  ASSERT_TRUE(WaitFor("level=INFO msg=\"rules applied\" active=3 bad=0 triggers=2"));
  EXPECT_EQ(marks(), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(p.Quit(), 0);
}

// A rule whose program has gone since the rule was made: the user is told once, the activity page says
// what happened each time, and a second start with -activity opens the page.
TEST_F(RuntimeTest, AFailingRuleIsToldOnceAndShownOnTheActivityPage) {
  config::Config c = WithRules({MakeRule("gone", "hotkey", {{"hotkey", "ctrl+alt+g"}},
                                         {Act("shell_launch", {{"path", "C:\\Tools\\tool.exe"}})})});
  c.rules[0].name = "打开工具";
  Write(c);
  ProgramRun p(root_);
  ASSERT_TRUE(WaitFor("msg=\"rules applied\" active=1 bad=0 triggers=1"));
  ASSERT_TRUE(WaitFor("msg=\"tray created\""));
  ASSERT_TRUE(base::testing::WaitUntil([] { return trigger::headless::IsHotkeyRegistered(3, 'G'); }));
  for (int press = 1; press <= 2; ++press) {
    ASSERT_TRUE(trigger::headless::PressHotkey(3, 'G'));
    ASSERT_TRUE(WaitFor("msg=\"rule completed with errors\" rule=gone failed=1", press));
    // The run writes that record before it lets go of the rule: the next press must find it free.
    p.runtime()->engine().Wait();
  }
  ASSERT_TRUE(WaitFor("msg=\"rule failure shown\" rule=gone"));
  ASSERT_EQ(gui::headless::GetRecord().notifications.size(), 1u);
  const gui::Notification told = gui::headless::GetRecord().notifications[0];
  EXPECT_EQ(told.title, "Vantrel 规则未能完成");
  EXPECT_EQ(told.body,
            "规则「打开工具」：启动程序：失败，找不到 C:\\Tools\\tool.exe。详情见设置窗口的“活动”页。");
  EXPECT_EQ(Count("rule failure shown"), 1);

  const std::vector<rule::ActivityEntry> seen = p.runtime()->activity().Read();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, "快捷键 Ctrl+Alt+G → 规则「打开工具」");
  EXPECT_EQ(seen[0].details, std::vector<std::string>{"启动程序：失败，找不到 C:\\Tools\\tool.exe"});
  EXPECT_EQ(seen[0].repeats, 2);
  EXPECT_EQ(seen[1].text, "已应用配置：1 条规则启用中，1 个触发器在运行");

  gui::Application second_app;
  second_app.SetCommandLine({"-activity"});
  EntryOptions o;
  o.run.app = &second_app;
  o.run.exe_dir = root_.string();
  EXPECT_EQ(Main(o), 0);
  EXPECT_TRUE(WaitFor("msg=\"activity page shown\" entries=2"));
}

TEST_F(RuntimeTest, SupervisorBesideTheProgramIsStarted) {
  const fs::path bin = root_ / "bin";
  fs::create_directories(bin);
  const fs::path watchdog = bin / "watchdog.exe";
  { std::ofstream(watchdog) << "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/args\"\n"; }
  fs::permissions(watchdog, fs::perms::owner_all);
  ProgramRun p(root_, {.exe_dir = bin.string()});
  ASSERT_TRUE(WaitFor("msg=\"supervisor started\" path=" + watchdog.string()));
  ASSERT_TRUE(base::testing::WaitUntil([&] { return !ReadAll(bin / "args").empty(); }));
  EXPECT_EQ(ReadAll(bin / "args"), "-supervise\n");
}

TEST_F(RuntimeTest, RunFailureEndsWithStatus1AndNoMarker) {
  gui::Application used;
  used.Quit();
  ASSERT_TRUE(used.Run().ok());  // the main loop has run: a second Run fails
  EntryOptions o;
  o.run.app = &used;
  o.run.exe_dir = root_.string();
  EXPECT_EQ(Main(o), 1);
  const auto recs = Records();
  ASSERT_FALSE(recs.empty());
  EXPECT_EQ(Body(recs.back()).rfind("level=ERROR msg=\"run failed\" err=", 0), 0u) << recs.back();
  EXPECT_FALSE(fs::exists(data_ / "logs" / "clean-quit.flag"));
}

TEST_F(RuntimeTest, OpenedAtLoginMarkerIsNotAnOption) {
  gui::Application app;
  app.SetCommandLine({"--opened-at-login", "-version"});
  EntryOptions o;
  o.run.app = &app;
  std::FILE* out = std::tmpfile();
  o.out = out;
  EXPECT_EQ(Main(o), 0);
  std::rewind(out);
  char buf[128] = {};
  ASSERT_NE(std::fgets(buf, sizeof buf, out), nullptr);
  EXPECT_EQ(std::string(buf).rfind("Vantrel ", 0), 0u);
  std::fclose(out);
  EXPECT_FALSE(fs::exists(data_));  // -version touches no folder
}

TEST_F(RuntimeTest, SchemaOptionPrintsTheSchemaAndTouchesNothing) {
  gui::Application app;
  app.SetCommandLine({"-schema"});
  EntryOptions o;
  o.run.app = &app;
  std::FILE* out = std::tmpfile();
  o.out = out;
  EXPECT_EQ(Main(o), 0);
  std::rewind(out);
  std::string printed;
  for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) {
    printed += static_cast<char>(c);
  }
  std::fclose(out);
  EXPECT_EQ(printed, ConfigSchema() + "\n");
  EXPECT_FALSE(fs::exists(data_));
}

TEST_F(RuntimeTest, StartRecoversFromAnUnusableFile) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* record;
    std::string told;  // the notification's body; none for a file the program could not read at all
  };
  // NOLINTBEGIN(bugprone-suspicious-missing-comma): each case's record is one literal, not a list.
  const Case cases[] = {
      {"broken", [](const fs::path& p) { std::ofstream(p) << "not json"; },
       "level=WARN msg=\"config recovered to default\" err=",
       "config.json 第 1 行第 1 列：此处不应出现「not」。原文件已另存为 config.json.bak，现使用默认规则"},
      {"unreadable", [](const fs::path& p) { fs::create_directories(p); },
       "level=ERROR msg=\"config load failed; using defaults\" err=", ""},
  };
  // NOLINTEND(bugprone-suspicious-missing-comma)
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gui::headless::Reset();
    fs::remove_all(data_);
    fs::create_directories(data_);
    c.make(Cfg());
    ProgramRun p(root_);
    ASSERT_TRUE(WaitFor(c.record));
    ASSERT_TRUE(WaitFor("msg=\"rules applied\" active=6 bad=0 triggers=5"));
    if (!c.told.empty()) {
      ASSERT_TRUE(base::testing::WaitUntil([] { return !gui::headless::GetRecord().notifications.empty(); }));
      EXPECT_EQ(gui::headless::GetRecord().notifications[0].body, c.told);
      EXPECT_EQ(p.runtime()->ConfigProblem(), c.told);
    }
    // The settings window tells it too, and offers the backup the start made.
    ASSERT_TRUE(WaitFor("msg=\"tray created\""));
    const auto banner = OnGui(p, [&p] { return p.runtime()->SettingsWindow()->state().banner(); });
    if (c.told.empty()) {
      EXPECT_FALSE(banner.has_value());
    } else {
      ASSERT_TRUE(banner.has_value());
      EXPECT_EQ(banner->text, c.told);
      EXPECT_EQ(banner->backup, (data_ / "config.json.bak").string());
    }
    EXPECT_EQ(p.Quit(), 0);
    if (c.told.empty()) {
      EXPECT_TRUE(gui::headless::GetRecord().notifications.empty());
    }
  }
}

// The apply path on its own, on the test's thread (no main loop needed).
TEST_F(RuntimeTest, ApplyWarnsAboutGlobalSettingsAndFailedStops) {
  auto [logger, sink] = base::NewMemoryLogger();
  base::LevelVar level;
  gui::Application app;
  Program program(logger, app, platform::NewSystemPorts(), StandInKinds());
  Runtime rt(
      logger, &level,
      RuntimeOptions{&app, data_.string(), Cfg().string(), kWatchInterval, program.runtime_services()});
  config::Config c = WithRules(
      {MakeRule("stuck", "mouse_edge_wheel", {{"edge", "right"}, {"fail_stop", true}}, {Act("volume_up")})});
  c.global.osd.position = "middle";
  rt.ApplyConfig(c);
  EXPECT_EQ(rt.CurrentConfig()->global.osd.position, "middle");
  c.rules[0].enabled = false;
  rt.ApplyConfig(c);
  rt.Stop();
  rt.Stop();
  std::vector<std::string> got;
  for (const auto& l : sink->Lines()) {
    got.push_back(Body(l.substr(0, l.size() - 1)));
  }
  const std::vector<std::string> want = {
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one record written over two lines
      "level=WARN msg=\"config has invalid global settings\" problems=\"[提示条位置 \\\"middle\\\" "
      "无效（应为 top/bottom/left/right）]\"",
      "level=INFO msg=\"trigger started\" type=mouse_edge_wheel rule=stuck",
      "level=INFO msg=\"rules applied\" active=1 bad=0 triggers=1",
      "level=WARN msg=\"config has invalid global settings\" problems=\"[提示条位置 \\\"middle\\\" "
      "无效（应为 top/bottom/left/right）]\"",
      "level=WARN msg=\"trigger stop failed\" type=mouse_edge_wheel err=\"hook stuck\"",
      "level=WARN msg=\"no triggers started; check rule configuration\"",
      "level=INFO msg=\"rules applied\" active=1 bad=0 triggers=0",
      "level=INFO msg=\"runtime stopped\"",
  };
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace vantrel::app

namespace vantrel::app {
namespace {

// The tray as the user meets it: its items, the engine switch writing the file, and an old entry under
// the Run key moved to the toolkit's own.
TEST_F(RuntimeTest, TrayMenuAndLegacyStartAtLogin) {
  config::Config off = config::Default();
  off.global.enabled = false;
  fs::create_directories(data_);
  ASSERT_TRUE(config::Save(Cfg().string(), off).ok());
  ProgramRun p(root_, {.run_key = {{"Vantrel", "\"C:\\Old\\Vantrel.exe\""}}});
  ASSERT_TRUE(WaitFor("msg=\"autostart migrated to new entry\""));
  const auto recs = Records();
  int removed = -1, migrated = -1;
  for (int i = 0; i < static_cast<int>(recs.size()); ++i) {
    if (recs[i].find("msg=\"legacy autostart entry removed\"") != std::string::npos) {
      removed = i;
    }
    if (recs[i].find("msg=\"autostart migrated to new entry\"") != std::string::npos) {
      migrated = i;
    }
  }
  EXPECT_LT(removed, migrated);
  const auto values = p.run_key().Values();
  ASSERT_EQ(values.count(p.app().LoginItemName()), 1u);
  EXPECT_TRUE(gui::HasOpenedAtLoginMarker(values.at(p.app().LoginItemName())));

  auto tray = gui::headless::FindTray("main");
  ASSERT_NE(tray, nullptr);
  std::vector<std::string> labels;
  for (const auto& item : tray->menu()->items()) {
    labels.push_back(item->label());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"启用规则引擎", "开机自启", "", "设置…", "检查更新…",
                                              "打开配置文件", "打开配置目录", "查看日志", "",
                                              "版本 " + base::version::Version(), "退出"}));
  EXPECT_FALSE(tray->menu()->Find("enabled")->checked());
  EXPECT_EQ(tray->tooltip(), "Vantrel · 规则引擎已暂停");
  EXPECT_TRUE(tray->menu()->Find("auto_start")->checked());
  EXPECT_FALSE(tray->menu()->Find("version")->enabled());

  ASSERT_TRUE(gui::headless::ClickMenuItem("main", "enabled"));
  ASSERT_TRUE(WaitFor("msg=\"global enabled updated\" enabled=true"));
  EXPECT_TRUE(config::LoadFile(Cfg().string()).config->global.enabled);
  EXPECT_EQ(tray->tooltip(), "Vantrel · 规则引擎运行中");

  ASSERT_TRUE(gui::headless::ClickMenuItem("main", "quit"));
  EXPECT_EQ(p.Join(), 0);
  EXPECT_TRUE(WaitFor("msg=bye"));
}

// Tray commands that cannot do what was asked say so in a dialog, and the menu shows what still holds.
TEST_F(RuntimeTest, TrayCommandsThatFailSaySo) {
  ProgramRun p(root_);
  ASSERT_TRUE(WaitFor("msg=\"tray created\""));
  auto tray = gui::headless::FindTray("main");
  ASSERT_NE(tray, nullptr);
  auto dialogs = [] { return gui::headless::GetRecord().error_dialogs; };

  // No program for ".json": Notepad opens the file.
  p.shell().SetUnassociatedExtension(".json");
  ASSERT_TRUE(gui::headless::ClickMenuItem("main", "open_config"));
  ASSERT_TRUE(base::testing::WaitUntil([&] {
    const auto r = p.shell().Requests();
    return !r.empty() && r.back() == platform::ShellOpenRequest{"notepad.exe", "\"" + Cfg().string() + "\""};
  }));
  EXPECT_TRUE(dialogs().empty());
  // The log too, where no program takes ".log".
  p.shell().SetUnassociatedExtension(".log");
  ASSERT_TRUE(gui::headless::ClickMenuItem("main", "open_log"));
  const std::string log_path = Log().string();
  ASSERT_TRUE(base::testing::WaitUntil([&] {
    const auto r = p.shell().Requests();
    return !r.empty() && r.back() == platform::ShellOpenRequest{"notepad.exe", "\"" + log_path + "\""};
  }));
  EXPECT_TRUE(dialogs().empty());

  // A file in the middle of an edit: the switch stays, and the user learns where the file is wrong.
  const std::string broken = "{\n  \"version\": 2,\n}\n";
  ASSERT_TRUE(base::WriteFile(Cfg().string(), broken).ok());
  ASSERT_TRUE(gui::headless::ClickMenuItem("main", "enabled"));
  ASSERT_TRUE(base::testing::WaitUntil([&] { return dialogs().size() == 1; }));
  EXPECT_NE(dialogs()[0].message.find("规则引擎的开关未改变"), std::string::npos) << dialogs()[0].message;
  EXPECT_NE(dialogs()[0].message.find("config.json 第 2 行"), std::string::npos) << dialogs()[0].message;
  EXPECT_TRUE(tray->menu()->Find("enabled")->checked());
  EXPECT_EQ(ReadAll(Cfg()), broken);
  ASSERT_TRUE(WaitFor("msg=\"toggle enabled: load config failed\""));

  ASSERT_TRUE(gui::headless::ClickMenuItem("main", "quit"));
  EXPECT_EQ(p.Join(), 0);
}

// An entry that cannot be made anew leaves the old one where it was.
TEST_F(RuntimeTest, LegacyStartAtLoginIsRestoredWhenTheNewEntryFails) {
  struct Case {
    std::string value;
    bool removed;
  };
  for (const Case& c : {Case{"\"C:\\Old\\Vantrel.exe\"", true},
                        Case{"\"C:\\V.exe\" --opened-at-login", false}, Case{"", false}}) {
    gui::MemoryRunKey key;
    if (!c.value.empty()) {
      ASSERT_TRUE(key.Set("Vantrel", c.value).ok());
    }
    auto got = MigrateLegacyAutoStart(key);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->removed, c.removed) << c.value;
  }

  // The old entry is found, but the application's own Run key refuses the new one.
  auto [logger, sink] = base::NewMemoryLogger();
  base::LevelVar level;
  auto refusing = std::make_shared<gui::MemoryRunKey>();
  refusing->SetFailure(base::Error("access denied"));
  gui::Application app(refusing);
  Program program(logger, app, platform::NewSystemPorts(), StandInKinds());
  Runtime rt(
      logger, &level,
      RuntimeOptions{&app, data_.string(), Cfg().string(), kWatchInterval, program.runtime_services()});
  gui::MemoryRunKey key;
  ASSERT_TRUE(key.Set("Vantrel", "\"C:\\Old\\Vantrel.exe\"").ok());
  MigrateAutoStart(rt, key, nullptr);
  EXPECT_EQ(key.Values().at("Vantrel"), "\"C:\\Old\\Vantrel.exe\"");
  std::string text;
  for (const auto& l : sink->Lines()) {
    text += l;
  }
  EXPECT_NE(text.find("msg=\"migrate autostart: enable failed\""), std::string::npos);
}

}  // namespace
}  // namespace vantrel::app
