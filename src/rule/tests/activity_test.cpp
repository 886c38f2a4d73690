#include "rule/activity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "action/media_key.h"
#include "action/send_keys.h"
#include "base/tests/wait.h"
#include "platform/brightness.h"
#include "platform/shell.h"
#include "platform/vdesktop.h"
#include "rule/activity_recorder.h"
#include "rule/activity_words.h"
#include "rule/engine.h"
#include "rule/tests/fakes.h"
#include "trigger/hotkey.h"

namespace vantrel::rule {
namespace {

using fakes::Act;
using fakes::MakeRule;

ActivityEntry Entry(std::string text, ActivityLevel level = ActivityLevel::kInfo) {
  ActivityEntry e;
  e.text = std::move(text);
  e.level = level;
  return e;
}

std::vector<std::string> Texts(const std::vector<ActivityEntry>& entries) {
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const ActivityEntry& e : entries) {
    out.push_back(e.text + (e.repeats > 1 ? " x" + std::to_string(e.repeats) : ""));
  }
  return out;
}

// A log over a clock the test moves, in whole seconds.
struct ClockedLog {
  explicit ClockedLog(std::size_t capacity)
      : log(capacity, [this] { return base::TimePoint(std::chrono::seconds(seconds.load())); }) {}
  std::atomic<int> seconds{0};
  ActivityLog log;
};

TEST(ActivityLog, KeepsTheNewestAndFoldsRepeats) {
  ClockedLog c(3);
  for (const char* t : {"a", "b", "b", "b", "c", "d"}) {
    ++c.seconds;
    c.log.Add(Entry(t));
  }
  // "a" made room for "d"; the three "b" are one line that took the time of the last.
  const std::vector<ActivityEntry> got = c.log.Read();
  EXPECT_EQ(Texts(got), (std::vector<std::string>{"d", "c", "b x3"}));
  EXPECT_EQ(got[2].time, base::TimePoint(std::chrono::seconds(4)));

  // The same text at another level is another line.
  c.log.Add(Entry("d", ActivityLevel::kError));
  EXPECT_EQ(Texts(c.log.Read()), (std::vector<std::string>{"d", "d", "c"}));

  c.log.Clear();
  EXPECT_TRUE(c.log.Read().empty());
  EXPECT_EQ(c.log.Add(Entry("e")), 6u);  // ids go on counting
}

// A run's entry is written while the run goes on; once finished it folds into an equal line before it.
TEST(ActivityLog, OpenEntriesAreAmendedAndFoldWhenFinished) {
  ClockedLog c(4);
  const auto run = [&](const std::string& detail) {
    ActivityEntry e = Entry("左下角 → 规则");
    e.open = true;
    const std::uint64_t id = c.log.Add(std::move(e));
    EXPECT_TRUE(c.log.Amend(id, [&](ActivityEntry& x) { x.details.push_back(detail); }));
    EXPECT_TRUE(c.log.Amend(id, [](ActivityEntry& x) { x.open = false; }));
    return id;
  };
  run("完成");
  run("完成");
  run("失败");
  std::vector<ActivityEntry> got = c.log.Read();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].details, std::vector<std::string>{"失败"});
  EXPECT_EQ(got[1].repeats, 2);

  // An entry that is not the newest any more stays a line of its own.
  ActivityEntry open = Entry("左下角 → 规则");
  open.open = true;
  const std::uint64_t id = c.log.Add(std::move(open));
  c.log.Add(Entry("冷却"));
  c.log.Amend(id, [](ActivityEntry& x) {
    x.details = {"失败"};
    x.open = false;
  });
  // (Equal to the line before it, but not the newest: no fold.)
  EXPECT_EQ(Texts(c.log.Read()),
            (std::vector<std::string>{"冷却", "左下角 → 规则", "左下角 → 规则", "左下角 → 规则 x2"}));

  // An entry pushed out is not amended.
  for (const char* t : {"1", "2", "3", "4"}) {
    c.log.Add(Entry(t));
  }
  EXPECT_FALSE(c.log.Amend(id, [](ActivityEntry& x) { x.text = "changed"; }));
  EXPECT_EQ(Texts(c.log.Read()), (std::vector<std::string>{"4", "3", "2", "1"}));
}

TEST(ActivityLog, TheListenerHearsOnceUntilTheNextRead) {
  ActivityLog log;
  std::atomic<int> calls{0};
  log.SetListener([&] { ++calls; });
  const std::uint64_t v0 = log.Version();
  log.Add(Entry("a"));
  log.Add(Entry("b"));
  log.Add(Entry("b"));
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(log.Version(), v0 + 3);
  const std::uint64_t seen = log.Version();
  log.Read();
  EXPECT_EQ(log.Version(), seen);  // reading is no change
  log.Clear();
  EXPECT_EQ(calls.load(), 2);
  EXPECT_GT(log.Version(), seen);
}

// Writers on several threads and a reader at once: every entry is whole, ids stay in order, the log
// never holds more than it may. Meant for the ThreadSanitizer build too.
TEST(ActivityLog, ConcurrentWritersAndAReader) {
  constexpr std::size_t kCapacity = 64;
  constexpr int kWriters = 4;
  constexpr int kEach = 500;
  ActivityLog log(kCapacity);
  std::atomic<int> wakeups{0};
  log.SetListener([&] { ++wakeups; });
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      const std::vector<ActivityEntry> got = log.Read();
      ASSERT_LE(got.size(), kCapacity);
      for (std::size_t i = 1; i < got.size(); ++i) {
        ASSERT_GT(got[i - 1].id, got[i].id);
      }
    }
  });
  std::vector<std::thread> writers;
  writers.reserve(kWriters);
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        ActivityEntry e = Entry(std::to_string(w) + ":" + std::to_string(i));
        e.open = true;
        const std::uint64_t id = log.Add(std::move(e));
        log.Amend(id, [](ActivityEntry& x) {
          x.details.emplace_back("完成");
          x.open = false;
        });
      }
    });
  }
  for (std::thread& t : writers) {
    t.join();
  }
  done = true;
  reader.join();
  const std::vector<ActivityEntry> got = log.Read();
  ASSERT_EQ(got.size(), kCapacity);
  EXPECT_EQ(got.front().id, static_cast<std::uint64_t>(kWriters * kEach));
  for (const ActivityEntry& e : got) {
    EXPECT_EQ(e.details, std::vector<std::string>{"完成"});
    EXPECT_FALSE(e.open);
  }
  EXPECT_GE(wakeups.load(), 1);
}

TEST(ActivityWords, GesturesAndReasons) {
  const struct {
    trigger::Event ev;
    std::string want;
  } gestures[] = {
      {fakes::HotkeyEvent("ctrl+alt+d"), "快捷键 Ctrl+Alt+D"},
      {trigger::Event{"mouse_corner", {}, {{"corner", "bottom_left"}, {"screen", "all"}}}, "鼠标进入左下角"},
      {fakes::WheelEvent("bottom", "up"), "下边缘滚轮向上"},
      {trigger::Event{"mouse_edge_wheel", {}, {}}, "屏幕边缘滚轮"},
      {trigger::Event{"mystery", {}, {{"x", "y"}}}, "mystery"},
  };
  for (const auto& g : gestures) {
    EXPECT_EQ(EventText(g.ev, fakes::WordKinds()), g.want);
  }

  const config::Params with_path = {{"path", "C:\\Tools\\x.exe"}};
  const struct {
    base::Error err;
    const config::Params* params;
    std::string want;
  } reasons[] = {
      {base::Error::WithCause("launch_application: stat", base::Error("gone", &base::kNotExist)), &with_path,
       "找不到 C:\\Tools\\x.exe"},
      {base::Error("shell execute failed: code 2", &platform::kShellNotFound), nullptr, "找不到文件"},
      {base::Error::Wrap("switch", platform::TooFewDesktopsError(1)), nullptr, "需要至少两个虚拟桌面"},
      {base::Error("x", &platform::kShellNoAssociation), nullptr, "没有能打开它的程序"},
      {base::Error::WrapAs(platform::kBrightnessUnavailable, "brightness: no DDC/CI-capable monitor",
                           base::Error("gamma ramp unavailable")),
       nullptr, "没有能调节亮度的显示器（不支持 DDC/CI，软件调光也不可用）"},
      {base::Error("context deadline exceeded", &base::kDeadlineExceeded), nullptr,
       "超过时限仍未完成，已停止"},
      {base::Error::WithCause("register hotkey: Hot key is already registered.",
                              base::Error("taken", &trigger::kHotkeyTaken)),
       nullptr, "热键已被其他程序或规则占用"},
      {base::Error("当前环境不支持桌面通知"), nullptr, "当前环境不支持桌面通知"},
  };
  for (const auto& r : reasons) {
    EXPECT_EQ(Reason(r.err, r.params), r.want);
  }

  config::Rule named = MakeRule("id-1", "hotkey", {}, {});
  EXPECT_EQ(RuleLabel(named), "规则「id-1」");
  named.name = "左下角切换";
  EXPECT_EQ(RuleLabel(named), "规则「左下角切换」");
}

// What the key actions refuse, next to their own fields and in the activity list.
TEST(ActivityWords, KeyActionRefusals) {
  const auto send = action::NewSendKeysAction(nullptr);
  const struct {
    std::string keys;
    std::string want;
  } cases[] = {
      {"", "请填写按键组合，例如 win+d"},
      {"ctrl+", "缺少按键"},
      {"ctrl++d", "多了一个“+”"},
      {"ctrl+left+right", "只能有一个按键，其余须是 ctrl、alt、shift 或 win"},
      {"ctrl+Pause", "不认识按键“pause”，可用字母、数字、f1–f24、方向键、esc 等键名"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const base::Status st = send->Validate({{"keys", c.keys}});
    ASSERT_FALSE(st.ok());
    const std::optional<KnownWords> words = KnownErrorWords(st.error());
    ASSERT_TRUE(words.has_value());
    EXPECT_EQ(words->param, "keys");
    EXPECT_EQ(words->text, c.want);
  }
  const config::ActionConfig media{"media_key", {config::Params{{"key", "louder"}}, true}};
  const base::Status st = action::NewMediaKeyAction(nullptr)->Validate(media.params);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(ActionText(media, Step::kInvalid, &st.error(), fakes::WordKinds()),
            "媒体键：设置有误，不是可选的媒体键");
}

// The engine, the recorder and the log together, as the runtime wires them, with the notices a user
// gets for a rule whose action fails.
class RecorderTest : public ::testing::Test {
 protected:
  RecorderTest() {
    EngineOptions o;
    o.new_action = fakes::Maker(&journal_);
    o.observer = &recorder_;
    engine_ = std::make_unique<Engine>(base::NewMemoryLogger().first, std::move(o));
  }
  void Publish(std::vector<config::Rule> rules) {
    engine_->SetSnapshot(BuildSnapshot(fakes::MakeConfig(std::move(rules)), fakes::TriggerKinds(),
                                       fakes::AcceptAll(&journal_)));
  }
  void Fire(const trigger::Event& ev) {
    engine_->HandleEvent(ev);
    engine_->Wait();
  }
  std::vector<std::string> Told() {
    std::lock_guard<std::mutex> lock(mu_);
    return told_;
  }

  fakes::Journal journal_;
  ActivityLog log_;
  std::mutex mu_;
  std::vector<std::string> told_;
  std::atomic<bool> allowed_{true};
  ActivityRecorder recorder_{log_, fakes::WordKinds(),
                             [this](const FailureNotice& n) {
                               std::lock_guard<std::mutex> lock(mu_);
                               told_.push_back(n.title + "|" + n.body);
                             },
                             [this] { return allowed_.load(); }};
  std::unique_ptr<Engine> engine_;
};

TEST_F(RecorderTest, AFailingRuleIsToldOnceUntilItCompletesOrTheConfigurationChanges) {
  config::Rule flaky = MakeRule("flaky", "mouse_corner", {{"corner", "bottom_left"}},
                                {Act("record", {{"tag", "1"}}), Act("fail"), Act("fail")});
  flaky.name = "左下角";
  config::Rule fine = MakeRule("fine", "mouse_corner", {{"corner", "top_left"}}, {Act("record")});
  Publish({flaky, fine});
  const trigger::Event corner{"mouse_corner", {}, {{"corner", "bottom_left"}, {"screen", "all"}}};
  const trigger::Event other{"mouse_corner", {}, {{"corner", "top_left"}, {"screen", "all"}}};

  Fire(corner);
  const std::vector<ActivityEntry> got = log_.Read();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "鼠标进入左下角 → 规则「左下角」");
  EXPECT_EQ(got[0].details,
            (std::vector<std::string>{"record：完成", "fail：失败，boom", "fail：失败，boom"}));
  EXPECT_EQ(got[0].level, ActivityLevel::kError);
  EXPECT_FALSE(got[0].open);
  const std::string notice =
      "Vantrel 规则未能完成|规则「左下角」：fail：失败，boom；另有 1 个动作失败。详情见设置窗口的“活动”页。";
  EXPECT_EQ(Told(), std::vector<std::string>{notice});

  Fire(corner);  // fails again: already told
  Fire(other);   // another rule's success changes nothing for this one
  EXPECT_EQ(Told().size(), 1u);

  flaky.actions = {Act("record")};
  Publish({flaky, fine});
  Fire(corner);  // completes
  flaky.actions = {Act("fail")};
  Publish({flaky, fine});
  Fire(corner);  // fails: told again
  EXPECT_EQ(Told().size(), 2u);

  Fire(corner);
  recorder_.NewConfiguration();
  Fire(corner);  // a new configuration: told again
  EXPECT_EQ(Told().size(), 3u);

  // With notifications switched off nothing is told, and the next failure after they are back is.
  recorder_.NewConfiguration();
  allowed_ = false;
  Fire(corner);
  allowed_ = true;
  EXPECT_EQ(Told().size(), 3u);
  Fire(corner);
  EXPECT_EQ(Told().size(), 4u);
  EXPECT_EQ(log_.Read().front().text, "鼠标进入左下角 → 规则「左下角」");
}

// An action that finishes after its run (the brightness queue): the line stays open until it reports,
// a failure then is told as any other, and a later success lets the next failure be told again.
TEST_F(RecorderTest, DeferredActionsCompleteTheirLineWhenTheyReport) {
  config::Rule wheel = MakeRule("wheel", "mouse_edge_wheel", {{"edge", "bottom"}}, {Act("defer")});
  wheel.name = "底部滚轮";
  Publish({wheel});
  const trigger::Event up = fakes::WheelEvent("bottom", "up");
  Fire(up);
  Fire(up);
  std::vector<ActivityEntry> got = log_.Read();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].open);
  EXPECT_EQ(got[0].details, std::vector<std::string>{"defer：进行中"});

  const base::Error none("no DDC/CI monitor");
  journal_.Late(0)(none);
  journal_.Late(1)(none);
  got = log_.Read();
  ASSERT_EQ(got.size(), 1u);  // two equal lines, finished one after the other
  EXPECT_EQ(got[0].text, "下边缘滚轮向上 → 规则「底部滚轮」");
  EXPECT_EQ(got[0].details, std::vector<std::string>{"defer：失败，no DDC/CI monitor"});
  EXPECT_EQ(got[0].repeats, 2);
  EXPECT_EQ(Told().size(), 1u);

  Fire(up);
  journal_.Late(2)({});
  Fire(up);
  journal_.Late(3)(none);
  EXPECT_EQ(Told().size(), 2u);
  EXPECT_EQ(log_.Read()[1].details, std::vector<std::string>{"defer：完成"});
}

TEST_F(RecorderTest, EventsThatRunNothingSayWhy) {
  config::Rule off = MakeRule("off", "hotkey", {{"hotkey", "ctrl+alt+d"}}, {Act("record")});
  off.enabled = false;
  Publish({off});
  Fire(fakes::HotkeyEvent());
  Fire(fakes::HotkeyEvent());
  const std::vector<ActivityEntry> got = log_.Read();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "快捷键 Ctrl+Alt+D：规则「off」已停用，未执行");
  EXPECT_EQ(got[0].repeats, 2);
  EXPECT_EQ(got[0].level, ActivityLevel::kWarning);
  EXPECT_TRUE(Told().empty());
}

}  // namespace
}  // namespace vantrel::rule
