/*
 * Feeds trigger events to an Engine and checks what it did through four channels: the journal
 * filled by the fake actions, the log records in memory, the calls an observer receives and, for
 * the registry test, a run counter. In the fixture, rules become a config, the config becomes a
 * snapshot, and HandleEvent picks a rule from that snapshot and starts its run. Time is a number
 * of milliseconds set by the test, which makes cool-downs and log throttling exact, while run
 * deadlines still pass in real time. Runs execute on other threads, so a test has to call Wait
 * before it reads the results of a finished run.
 */
#include "rule/engine.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include "action/registry.h"
#include "base/tests/wait.h"
#include "rule/tests/fakes.h"

namespace vantrel::rule {
namespace {

using namespace std::chrono_literals;
using fakes::Act;
using fakes::HotkeyEvent;
using fakes::HotkeyRule;
using fakes::Journal;
using fakes::MakeConfig;
using fakes::MakeRule;
using fakes::Records;

// An engine over test actions, a memory logger at debug level and a clock the test moves by hand.
class EngineTest : public ::testing::Test {
 protected:
  // The logger is handed the address of level_, so level_ is set up first. At debug level the sink
  // also keeps the "rule action ok" records and the "rule fired" records that are throttled down
  // from info.
  EngineTest() : level_(base::Level::kDebug) {
    auto [logger, sink] = base::NewMemoryLogger(&level_);
    logger_ = logger;
    sink_ = sink;
  }

  // Gives the engine a maker that knows only the fake action types and refuses others with an
  // "unknown action type" error. A test that needs its own timeout must call this before Publish,
  // which otherwise creates an engine with kRunTimeout.
  void MakeEngine(std::chrono::steady_clock::duration timeout = kRunTimeout) {
    EngineOptions o;
    o.new_action = fakes::Maker(&journal_);
    o.run_timeout = timeout;
    // The engine sees start_ plus clock_ms_: with clock_ms_ at 150 its time is 150 ms after
    // start_, however long the test has really taken. The counter is atomic because the engine may
    // read it from another thread than the one that sets it.
    o.now = [this] { return start_ + std::chrono::milliseconds(clock_ms_.load()); };
    engine_ = std::make_unique<Engine>(logger_, std::move(o));
  }

  // Builds a snapshot and swaps it into the existing engine. Cool-downs, running rules and the
  // fullscreen provider belong to the engine, so they carry over from one Publish to the next.
  void Publish(std::vector<config::Rule> rules, bool enabled = true) {
    if (!engine_) {
      MakeEngine();
    }
    // AcceptAll lets types such as "nope" and "invalid" into the snapshot. The engine's own maker
    // then meets them at run time, which is where the tests want the refusal to happen.
    engine_->SetSnapshot(BuildSnapshot(MakeConfig(std::move(rules), enabled), fakes::TriggerKinds(),
                                       fakes::AcceptAll(&journal_)));
  }

  // Sends `ev` at `at_ms` on the test clock and waits for the run it may have started.
  void FireAt(std::int64_t at_ms, const trigger::Event& ev = HotkeyEvent()) {
    // The clock has to move before the event is handled, because the cool-down is judged by the
    // time read then. Waiting afterwards makes the journal complete and keeps the next event from
    // being refused because this run is still going.
    clock_ms_ = at_ms;
    engine_->HandleEvent(ev);
    engine_->Wait();
  }

  // Filters on the message alone, so the result holds both the info and the debug form of the
  // record.
  std::vector<std::string> Fired() { return Records(*sink_, "msg=\"rule fired\""); }

  base::LevelVar level_;
  std::shared_ptr<base::Logger> logger_;
  base::MemorySink* sink_ = nullptr;
  Journal journal_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> clock_ms_{0};
  // Declared last and therefore destroyed first: the engine's clock function and its actions point
  // at clock_ms_, start_ and journal_, which must still exist while it shuts down.
  std::unique_ptr<Engine> engine_;
};

// Events are dropped for two different reasons here, no snapshot at 0 and a disabled config at 10.
// Both are decided before the fullscreen provider is asked, hence zero probes until the enabled
// rule set at 20.
TEST_F(EngineTest, NothingRunsWithoutSnapshotOrWithTheSwitchOff) {
  MakeEngine();
  int probes = 0;
  engine_->SetFullscreenProvider([&] {
    ++probes;
    return false;
  });
  FireAt(0);
  Publish({HotkeyRule("a")}, /*enabled=*/false);
  FireAt(10);
  EXPECT_TRUE(journal_.Executed().empty());
  EXPECT_EQ(probes, 0);

  Publish({HotkeyRule("a")});
  FireAt(20);
  EXPECT_EQ(journal_.Executed(), std::vector<std::string>{"a"});
  EXPECT_EQ(probes, 1);

  // A null snapshot takes the rules away again, so the event at 30 finds nothing to run and the
  // count stays at one.
  engine_->SetSnapshot(nullptr);
  FireAt(30);
  EXPECT_EQ(journal_.Executed().size(), 1u);
}

TEST_F(EngineTest, OnlyTheFirstMatchingRuleIsEverConsidered) {
  config::Rule high = HotkeyRule("high", 100);
  high.cooldown_ms = 800;
  const config::Rule low = HotkeyRule("low", 50);
  const config::Rule other =
      MakeRule("other", "hotkey", {{"hotkey", "ctrl+alt+e"}}, {Act("record", {{"tag", "other"}})});
  // Published out of priority order: "high" (100) must still be chosen before "low" (50), although
  // both listen to the same hotkey and "low" comes first in the list.
  Publish({low, other, high});

  FireAt(0);
  FireAt(100);  // in the high rule's cool-down: dropped, not passed down to the low rule
  // Cool-downs are kept per rule, so "other" starts at 200 while "high" is still cooling down
  // until 800.
  FireAt(200, HotkeyEvent("ctrl+alt+e"));
  FireAt(300, HotkeyEvent("ctrl+alt+x"));  // matches nothing
  EXPECT_EQ(journal_.Executed(), (std::vector<std::string>{"high", "other"}));

  // A disabled rule is passed over, unlike one that is cooling down: with "high" switched off the
  // same hotkey reaches "low".
  high.enabled = false;
  Publish({low, other, high});
  FireAt(400);
  EXPECT_EQ(journal_.Executed(), (std::vector<std::string>{"high", "other", "low"}));

  // Equal priorities: the earlier rule in the file wins.
  Publish({HotkeyRule("tie1", 7), HotkeyRule("tie2", 7)});
  FireAt(500);
  EXPECT_EQ(journal_.Executed().back(), "tie1");
}

// The rule named "plain" leaves its fullscreen setting at the default, which acts like "ignore".
// While a fullscreen program runs, "plain" (300) and "ignore" (200) are passed over and "allow"
// (100) starts; without one, "plain" wins by priority.
TEST_F(EngineTest, FullscreenProgramsSkipRulesThatDoNotAllowThem) {
  config::Rule plain = HotkeyRule("plain", 300);
  config::Rule ignore = HotkeyRule("ignore", 200);
  ignore.fullscreen = "ignore";
  config::Rule allow = HotkeyRule("allow", 100);
  allow.fullscreen = "allow";
  Publish({plain, ignore, allow});
  std::atomic<bool> fullscreen{true};
  std::atomic<int> probes{0};
  engine_->SetFullscreenProvider([&] {
    ++probes;
    return fullscreen.load();
  });

  FireAt(0);
  fullscreen = false;
  FireAt(10);
  EXPECT_EQ(journal_.Executed(), (std::vector<std::string>{"allow", "plain"}));
  EXPECT_EQ(probes.load(), 2);  // once per event, not once per rule

  // Nothing allows it: the event is dropped.
  fullscreen = true;
  // The provider set earlier stays in place across the new snapshot, which is why this event
  // raises the probe count from 2 to 3.
  Publish({plain, ignore});
  FireAt(20);
  EXPECT_EQ(journal_.Executed().size(), 2u);
  EXPECT_EQ(probes.load(), 3);

  // An event no rule wants, and one whose rule runs under a fullscreen program anyway, ask nothing.
  Publish({allow});
  FireAt(30, fakes::WheelEvent("bottom", "up"));
  FireAt(40);
  EXPECT_EQ(journal_.Executed().size(), 3u);
  EXPECT_EQ(probes.load(), 3);
}

// Maker knows only the fake action types, so the "rule fired" records rather than the journal show
// which default rule was picked. That record is written before the actions are tried. Of the five
// events, only those at 0 and 40 leave one.
TEST_F(EngineTest, DefaultRulesUnderAFullscreenProgram) {
  MakeEngine();
  engine_->SetSnapshot(BuildSnapshot(std::make_shared<config::Config>(config::Default()),
                                     fakes::TriggerKinds(), fakes::AcceptAll(&journal_)));
  std::atomic<bool> fullscreen{false};
  engine_->SetFullscreenProvider([&] { return fullscreen.load(); });
  FireAt(0, fakes::WheelEvent("bottom", "up"));
  fullscreen = true;
  FireAt(10, fakes::WheelEvent("bottom", "down"));  // "ignore": passed over, nothing else matches
  FireAt(20, fakes::WheelEvent("top", "down"));     // empty: passed over too
  fullscreen = false;
  FireAt(30, HotkeyEvent());  // the hotkey rule is disabled
  FireAt(40, fakes::WheelEvent("top", "down"));
  const std::vector<std::string> fired = Fired();
  // Asserted rather than expected, since the lines below index into the vector.
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[0],
            "level=INFO msg=\"rule fired\" rule=brightness-bottom-wheel-up event=mouse_edge_wheel actions=1");
  EXPECT_EQ(fired[1],
            "level=INFO msg=\"rule fired\" rule=volume-top-wheel-down event=mouse_edge_wheel actions=1");
}

// With 800 ms the events at 0, 900 and 1700 start a run, and exactly 800 ms after the last start
// is enough. The event dropped at 500 must not restart the count: if it did, 900 would be only 400
// ms later and would be dropped too.
TEST_F(EngineTest, CooldownCountsFromTheLastAcceptedStart) {
  config::Rule r = HotkeyRule("r");
  r.cooldown_ms = 800;
  Publish({r});
  FireAt(0);
  FireAt(500);
  FireAt(900);
  FireAt(1600);  // 700 ms after the start at 900
  FireAt(1700);
  EXPECT_EQ(journal_.Executed(), (std::vector<std::string>{"r", "r", "r"}));

  // A huge cool-down neither overflows nor lets the rule through.
  r.id = "long";
  // The largest 64-bit value would overflow if it were converted to a finer unit or added to a
  // time point. The new id has no stored start, so the event at 2000 runs and brings the total to
  // four; the one at 100000000 is still inside the cool-down.
  r.cooldown_ms = std::numeric_limits<std::int64_t>::max();
  Publish({r});
  FireAt(2000);
  FireAt(100000000);
  EXPECT_EQ(journal_.Executed().size(), 4u);
}

TEST_F(EngineTest, OneRunPerRuleAndTheRefusedEventsCooldownStillCounts) {
  config::Rule r =
      MakeRule("slow", "hotkey", {{"hotkey", "ctrl+alt+d"}}, {Act("block"), Act("record", {{"tag", "old"}})});
  r.cooldown_ms = 100;
  Publish({r});

  clock_ms_ = 0;
  // HandleEvent is called directly because FireAt would wait for the run, and this run stays in
  // its "block" action until the gate opens.
  engine_->HandleEvent(HotkeyEvent());
  // The rule set may be swapped only once the run is really inside "block"; otherwise the test
  // would not show a swap during a run.
  while (journal_.blocked.load() == 0) {
    std::this_thread::sleep_for(1ms);
  }
  // A new rule set while the run is in progress: the run keeps its rule.
  config::Rule replaced = r;
  replaced.actions = {Act("record", {{"tag", "new"}})};
  Publish({replaced});

  clock_ms_ = 150;
  engine_->HandleEvent(HotkeyEvent());  // cool-down passes and stores 150, the guard refuses
  journal_.gate.Fire();
  engine_->Wait();
  // The refused event left no trace in the journal, and the first run went on to its own "old"
  // action although the published rule already said "new".
  EXPECT_EQ(journal_.Executed(), std::vector<std::string>{"old"});

  FireAt(200);  // 50 ms after the refused event's stored time
  EXPECT_EQ(journal_.Executed(), std::vector<std::string>{"old"});
  // 110 ms after the stored 150, so the 100 ms cool-down is over. The previous run has ended as
  // well, and the new rule's action finally executes.
  FireAt(260);
  EXPECT_EQ(journal_.Executed(), (std::vector<std::string>{"old", "new"}));
}

// Runs execute on reused threads; runs that wait must not hold up the runs of other rules.
TEST_F(EngineTest, WaitingRunsNeverQueueBehindEachOther) {
  std::vector<config::Rule> rules;
  rules.reserve(6);
  // Six ids with six hotkeys, so that no run can be refused because its own rule is still running.
  // Only a shortage of threads could hold one back.
  for (int i = 0; i < 6; ++i) {
    rules.push_back(MakeRule("slow-" + std::to_string(i), "hotkey",
                             {{"hotkey", "ctrl+alt+" + std::to_string(i)}}, {Act("block")}));
  }
  Publish(rules);
  for (int round = 0; round < 2; ++round) {
    // The counter can be reset here because Wait has ended the runs of the previous round. The
    // second round checks that threads which have already served a run are available again.
    journal_.blocked = 0;
    for (int i = 0; i < 6; ++i) {
      engine_->HandleEvent(HotkeyEvent("ctrl+alt+" + std::to_string(i)));
    }
    // All six runs must be inside "block" together before the gate opens. If one queued behind
    // another, the count would stay below six; the loop then gives up after 5000 sleeps and the
    // check fails instead of hanging.
    for (int i = 0; i < 5000 && journal_.blocked.load() < 6; ++i) {
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(journal_.blocked.load(), 6) << "round " << round;
    if (round == 0) {
      journal_.gate.Fire();  // the second round's blocks return at once
    }
    engine_->Wait();
  }
}

// The rule runs 14 times, and only the level of its record changes. Info appears at 0, at 1000 and
// at 2001, which are indexes 0, 11 and 13. The event at 999 is one millisecond early, and 1500 is
// only 500 ms after the last info record; debug records do not restart the second.
TEST_F(EngineTest, RuleFiredIsInfoAtMostOncePerSecond) {
  Publish({HotkeyRule("r")});
  for (int i = 0; i < 10; ++i) {
    FireAt(std::int64_t{i} * 30);
  }
  FireAt(999);
  FireAt(1000);
  FireAt(1500);
  FireAt(2001);
  const std::vector<std::string> fired = Fired();
  ASSERT_EQ(fired.size(), 14u);
  std::vector<std::string> levels;
  levels.reserve(fired.size());
  for (const std::string& f : fired) {
    // Keeps the text before the first space, for example "level=INFO".
    levels.push_back(f.substr(0, f.find(' ')));
  }
  std::vector<std::string> want(14, "level=DEBUG");
  want[0] = want[11] = want[13] = "level=INFO";
  EXPECT_EQ(levels, want);
  EXPECT_EQ(fired[0], "level=INFO msg=\"rule fired\" rule=r event=hotkey actions=1");
}

TEST_F(EngineTest, EveryActionIsTriedOnceAndEachFailureLogged) {
  MakeEngine();
  // An empty parameter map puts no condition on the event, so any hotkey event starts this rule.
  // The five actions cover success, a type the maker refuses, a failing Validate and a failing
  // Execute.
  Publish({MakeRule("chain", "hotkey", {},
                    {Act("record", {{"tag", "1"}}), Act("nope"), Act("invalid"), Act("fail"),
                     Act("record", {{"tag", "2"}})})});
  FireAt(0);
  EXPECT_EQ(journal_.Executed(), (std::vector<std::string>{"1", "2"}));
  // Quoted twice: the error text already has quotes around nope, and the logger escapes them when
  // it quotes the whole err value.
  const std::string skipped =
      "level=ERROR msg=\"rule action skipped\" rule=chain action=nope err=\"unknown action type "
      "\\\"nope\\\"\"";
  // Compares the complete log, so an additional record would fail the test as well as a missing
  // one. The three failures in the last line are "nope", "invalid" and "fail"; actions=5 counts
  // the configured actions, not the successful ones.
  EXPECT_EQ(Records(*sink_),
            (std::vector<std::string>{
                "level=INFO msg=\"rule fired\" rule=chain event=hotkey actions=5",
                "level=DEBUG msg=\"rule action ok\" rule=chain action=record",
                skipped,
                "level=ERROR msg=\"rule action invalid\" rule=chain action=invalid err=\"invalid: nope\"",
                "level=ERROR msg=\"rule action failed\" rule=chain action=fail err=boom",
                "level=DEBUG msg=\"rule action ok\" rule=chain action=record",
                "level=WARN msg=\"rule completed with errors\" rule=chain failed=3",
            }));
}

TEST_F(EngineTest, AMiddleFailureDoesNotStopTheChain) {
  Publish({MakeRule("r", "hotkey", {},
                    {Act("record", {{"tag", "1"}}), Act("fail"), Act("record", {{"tag", "3"}})})});
  FireAt(0);
  EXPECT_EQ(journal_.Executed(), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(Records(*sink_, "rule action failed").size(), 1u);
  EXPECT_EQ(Records(*sink_, "completed"),
            std::vector<std::string>{"level=WARN msg=\"rule completed with errors\" rule=r failed=1"});
}

// An exception is treated differently from a returned error: the actions after it are not tried
// and the log gets no "completed with errors" summary. The rule must still be marked as no longer
// running, or its next event would be refused.
TEST_F(EngineTest, AThrowingActionEndsTheRunButNotTheRule) {
  Publish({MakeRule("r", "hotkey", {},
                    {Act("record", {{"tag", "1"}}), Act("throw"), Act("record", {{"tag", "3"}})})});
  FireAt(0);
  EXPECT_EQ(journal_.Executed(), std::vector<std::string>{"1"});
  EXPECT_EQ(Records(*sink_, "panic"),
            std::vector<std::string>{"level=ERROR msg=\"rule action panic\" rule=r panic=kaboom"});
  EXPECT_TRUE(Records(*sink_, "completed").empty());
  FireAt(10);  // the guard was released
  EXPECT_EQ(journal_.Executed(), (std::vector<std::string>{"1", "1"}));
}

TEST_F(EngineTest, TheDeadlineEndsWaitingActions) {
  // This timeout is measured in real time. The test clock stays at 0 throughout, yet the deadline
  // still arrives.
  MakeEngine(/*timeout=*/50ms);
  Publish({MakeRule("r", "hotkey", {}, {Act("block"), Act("record", {{"tag", "after"}})})});
  const auto t0 = std::chrono::steady_clock::now();
  FireAt(0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  EXPECT_EQ(
      Records(*sink_, "rule action failed"),
      std::vector<std::string>{
          "level=ERROR msg=\"rule action failed\" rule=r action=block err=\"context deadline exceeded\""});
  // "block" polls its context and returns the deadline error, which counts as an ordinary failure.
  // The chain goes on, and "record" succeeds because it does not look at the context's end.
  EXPECT_EQ(journal_.Executed(), std::vector<std::string>{"after"});
}

// The setting travels in the context of the run, where "record" reads it with RuleNotify. The two
// runs note it in order, false for "quiet" and true for "loud".
TEST_F(EngineTest, TheRulesNotificationSwitchReachesTheActions) {
  config::Rule quiet = HotkeyRule("quiet");
  quiet.notify = false;
  Publish({quiet});
  FireAt(0);
  Publish({HotkeyRule("loud")});
  FireAt(10);
  // Journal has no locked accessor for notify, so the test takes the mutex itself.
  std::lock_guard<std::mutex> lock(journal_.mu);
  EXPECT_EQ(journal_.notify, (std::vector<bool>{false, true}));
}

TEST_F(EngineTest, ConcurrentEventsAndSnapshotSwaps) {
  std::vector<config::Rule> rules;
  rules.reserve(5);
  for (int i = 0; i < 4; ++i) {
    // Holding each execution for 200 microseconds makes it likely that a second run of the same
    // rule would overlap with the first. Each rule has its own tag, so an overlap in the journal
    // means that one rule ran twice at once.
    rules.push_back(MakeRule("r" + std::to_string(i), "hotkey", {{"hotkey", "k" + std::to_string(i)}},
                             {Act("record", {{"tag", "r" + std::to_string(i)}, {"hold_us", 200}})}));
  }
  rules.push_back(MakeRule("wheel", "mouse_edge_wheel", {{"edge", "top"}},
                           {Act("record", {{"tag", "wheel"}, {"hold_us", 200}})}));
  // This first call creates the engine before any other thread exists. The swapper's calls then
  // find it in place and only replace the snapshot.
  Publish(rules);
  engine_->SetFullscreenProvider([] { return false; });

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop.load()) {
      Publish(rules);
      std::this_thread::sleep_for(1ms);
    }
  });
  constexpr int kThreads = 4;
  constexpr int kEvents = 400;
  std::vector<std::thread> senders;
  senders.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kEvents; ++i) {
        // The offset by t makes the threads send different hotkeys at the same step: at i = 3
        // thread 0 sends "k3" while thread 1 sends "k4".
        engine_->HandleEvent(HotkeyEvent("k" + std::to_string((i + t) % 5)));  // "k4" matches nothing
        engine_->HandleEvent(fakes::WheelEvent("top", i % 2 ? "up" : "down"));
      }
    });
  }
  for (std::thread& s : senders) {
    s.join();
  }
  // The senders are joined before this, so no new event can arrive once Wait is called and the
  // counts below are final.
  stop = true;
  swapper.join();
  engine_->Wait();

  const std::size_t runs = journal_.Executed().size();
  EXPECT_GT(runs, 0u);
  // How many events are refused because their rule is running depends on timing, so only bounds
  // can be checked: at least one run and at most 4 * 400 * 2 = 3200.
  EXPECT_LE(runs, static_cast<std::size_t>(kThreads * kEvents * 2));
  EXPECT_FALSE(journal_.Overlapped());  // at most one run per rule id at a time
  // A started run writes one "rule fired" record and executes one "record" action, so the two
  // counts must agree even while snapshots are being swapped.
  EXPECT_EQ(Fired().size(), runs);
}

// What an observer hears, one line per call: "event <type> <outcome> <rule>", "action <rule> <index>
// <step> <error>", "end <rule> <failed>".
class Heard : public EngineObserver {
 public:
  void OnEvent(const trigger::Event& ev, Outcome outcome, const config::Rule* rule) override {
    // Indexed by the numeric value of the outcome, so the strings must stay in the order of the
    // Outcome enumerators. A further enumerator needs its string here, or the lookup would read
    // past the end.
    static const char* const kOutcomes[] = {"fired",      "no-rules", "engine-off", "no-match",   "disabled",
                                            "fullscreen", "cooldown", "running",    "not-started"};
    Note("event " + ev.type + " " + kOutcomes[static_cast<int>(outcome)] + " " + (rule ? rule->id : "-"));
  }
  // A null err leaves the error text out of the line. The step names are looked up by enum value
  // and depend on the order of Step in the same way.
  void OnAction(const config::Rule& rule, std::size_t index, Step step, const base::Error* err) override {
    static const char* const kSteps[] = {"ok", "unknown", "invalid", "failed", "panic", "deferred"};
    Note("action " + rule.id + " " + std::to_string(index) + " " + kSteps[static_cast<int>(step)] +
         (err ? " " + err->message() : ""));
  }
  void OnRunEnd(const config::Rule& rule, int failed) override {
    Note("end " + rule.id + " " + std::to_string(failed));
  }
  // Written as "late <rule> <index>" followed by the error, or by "ok" when err is null.
  void OnLateResult(const config::Rule& rule, std::size_t index, const base::Error* err) override {
    Note("late " + rule.id + " " + std::to_string(index) + (err ? " " + err->message() : " ok"));
  }
  // Hands over the lines and leaves the list empty, so a check sees only what was heard since the
  // previous one.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mu_);
    return std::exchange(lines_, {});
  }

 private:
  // The lock is needed because calls can come from the thread that handles an event and from the
  // threads of the runs.
  void Note(std::string line) {
    std::lock_guard<std::mutex> lock(mu_);
    lines_.push_back(std::move(line));
  }
  std::mutex mu_;
  std::vector<std::string> lines_;
};

class ObservedEngineTest : public EngineTest {
 protected:
  // Has to be called before the first Publish, which would otherwise create an engine without an
  // observer. The run timeout stays at the engine's default.
  void MakeObservedEngine() {
    EngineOptions o;
    o.new_action = fakes::Maker(&journal_);
    o.now = [this] { return start_ + std::chrono::milliseconds(clock_ms_.load()); };
    o.observer = &heard_;
    engine_ = std::make_unique<Engine>(logger_, std::move(o));
  }
  Heard heard_;
};

// Every way an event can end, in the order a user would meet them; the rows run one after the other on
// one engine (the cool-down row follows the row that started the rule's cool-down).
TEST_F(ObservedEngineTest, EveryOutcomeOfAnEvent) {
  MakeObservedEngine();
  std::atomic<bool> fullscreen{false};
  engine_->SetFullscreenProvider([&] { return fullscreen.load(); });
  config::Rule off = HotkeyRule("off", 200);
  off.enabled = false;
  config::Rule games = HotkeyRule("games", 150);
  games.fullscreen = "ignore";
  config::Rule slow = HotkeyRule("slow", 100);
  slow.cooldown_ms = 1000;
  const struct {
    const char* name;
    std::vector<config::Rule> rules;  // none: no rule set published
    bool enabled;
    bool fullscreen;
    trigger::Event ev;
    std::vector<std::string> want;
  } rows[] = {
      {"no rule set yet", {}, true, false, HotkeyEvent(), {"event hotkey no-rules -"}},
      {"engine off", {slow}, false, false, HotkeyEvent(), {"event hotkey engine-off -"}},
      {"nothing matches", {slow}, true, false, HotkeyEvent("ctrl+alt+x"), {"event hotkey no-match -"}},
      {"only a switched-off rule matches", {off}, true, false, HotkeyEvent(), {"event hotkey disabled off"}},
      // A fullscreen skip says more than a switched-off rule above it.
      {"fullscreen", {off, games}, true, true, HotkeyEvent(), {"event hotkey fullscreen games"}},
      {"fired",
       {off, slow},
       true,
       false,
       HotkeyEvent(),
       {"event hotkey fired slow", "action slow 0 ok", "end slow 0"}},
      {"cool-down", {off, slow}, true, false, HotkeyEvent(), {"event hotkey cooldown slow"}},
  };
  // Rows are 10 ms apart, from 10 to 70. The "slow" rule first starts in the sixth row, at 60, so
  // the seventh row at 70 falls well inside its 1000 ms. The earlier rows that publish it start no
  // cool-down, because their events are dropped.
  std::int64_t at = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.rules.empty()) {
      engine_->SetSnapshot(nullptr);
    } else {
      Publish(row.rules, row.enabled);
    }
    fullscreen = row.fullscreen;
    FireAt(at += 10, row.ev);
    // FireAt has already waited, so the lines of the run are complete, and taking them clears the
    // list for the next row.
    EXPECT_EQ(heard_.Take(), row.want);
  }
}

TEST_F(ObservedEngineTest, ARunningRuleRefusesAndEachActionIsHeard) {
  MakeObservedEngine();
  Publish({MakeRule("chain", "hotkey", {},
                    {Act("block"), Act("nope"), Act("invalid"), Act("fail"), Act("record", {{"tag", "r"}}),
                     Act("throw"), Act("record", {{"tag", "never"}})})});
  clock_ms_ = 0;
  engine_->HandleEvent(HotkeyEvent());
  // The second event must arrive while the first run is held in "block"; only then is "running"
  // the certain outcome.
  ASSERT_TRUE(base::testing::WaitUntil([&] { return journal_.blocked.load() == 1; }));
  engine_->HandleEvent(HotkeyEvent());
  journal_.gate.Fire();
  engine_->Wait();
  // The failed count is 4: unknown, invalid, failed and the exception. The last action, index 6,
  // is not heard at all, yet the observer still gets its end call, although the log has no summary
  // for a run ended by an exception.
  EXPECT_EQ(heard_.Take(), (std::vector<std::string>{
                               "event hotkey fired chain",
                               "event hotkey running chain",
                               "action chain 0 ok",
                               "action chain 1 unknown unknown action type \"nope\"",
                               "action chain 2 invalid invalid: nope",
                               "action chain 3 failed boom",
                               "action chain 4 ok",
                               "action chain 5 panic kaboom",
                               "end chain 4",
                           }));
  EXPECT_EQ(journal_.Executed(), std::vector<std::string>{"r"});
}

// An action that hands its work on is heard as deferred, and its result whenever it comes: after the run,
// or before the run has even told the observer (then it waits for that).
TEST_F(ObservedEngineTest, DeferredActionsReportLate) {
  MakeObservedEngine();
  Publish({MakeRule("later", "hotkey", {}, {Act("defer"), Act("record", {{"tag", "r"}})})});
  FireAt(0);
  // The run is over by now, so this error can no longer change its result: the end line already
  // says 0 failed, since a deferred action is not a failure.
  journal_.Late(0)(base::Error("no monitor"));
  EXPECT_EQ(heard_.Take(),
            (std::vector<std::string>{"event hotkey fired later", "action later 0 deferred",
                                      "action later 1 ok", "end later 0", "late later 0 no monitor"}));

  // Answered from inside Execute: heard only once the observer knows that the action deferred.
  Publish({MakeRule("early", "hotkey", {}, {Act("answer")})});
  // Here the result is given before Execute returns. The engine holds it back until "deferred" has
  // been reported, which places the late line between that one and the end of the run.
  FireAt(10);
  EXPECT_EQ(heard_.Take(), (std::vector<std::string>{"event hotkey fired early", "action early 0 deferred",
                                                     "late early 0 ok", "end early 0"}));
}

// The engine made by New takes its actions from the process-wide registry.
class Echo : public action::Action {
 public:
  // Static because the registry's factory creates the objects and the test holds none of them; the
  // count has to be reachable without an instance.
  static std::atomic<int> runs;
  base::Status Execute(const base::Context&, const config::Params&) override {
    ++runs;
    return {};
  }
  base::Status Validate(const config::Params&) const override { return {}; }
};
std::atomic<int> Echo::runs{0};

TEST(EngineWithRegistry, RunsTheRegistrysActions) {
  const action::Registry actions({{"test_echo", "回声", {}, [] { return std::make_shared<Echo>(); }}});
  // Captures the registry by reference, so the registry must outlive the engine. Declaring it
  // first ensures that, since locals are destroyed in reverse order.
  const rule::NewActionFunc from_registry = [&actions](const std::string& type) { return actions.New(type); };
  auto [logger, sink] = base::NewMemoryLogger();
  auto engine = std::make_unique<Engine>(logger, EngineOptions{.new_action = from_registry});
  auto cfg = MakeConfig({MakeRule("e", "hotkey", {}, {Act("test_echo")})});
  // The same function serves the snapshot and the engine. Unlike AcceptAll it can refuse a type,
  // so a bad_count of 0 shows that "test_echo" was found in the registry.
  auto snap = BuildSnapshot(cfg, fakes::TriggerKinds(), from_registry);
  ASSERT_EQ(snap->bad_count, 0);
  engine->SetSnapshot(snap);
  // The engine returns the very snapshot it was given: the comparison is between pointers, not
  // contents.
  EXPECT_EQ(engine->CurrentSnapshot(), snap);
  engine->HandleEvent(HotkeyEvent());
  engine->Wait();
  EXPECT_EQ(Echo::runs.load(), 1);
  EXPECT_EQ(Records(*sink, "rule fired"),
            std::vector<std::string>{"level=INFO msg=\"rule fired\" rule=e event=hotkey actions=1"});
}

}  // namespace
}  // namespace vantrel::rule
