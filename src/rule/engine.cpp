#include "rule/engine.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

#include "action/late_result.h"
#include "action/notify.h"
#include "base/context.h"
#include "base/task.h"
#include "rule/match.h"

namespace vantrel::rule {
namespace {

constexpr std::chrono::seconds kFiredInfoInterval{1};

}  // namespace

// The threads that rule runs execute on. Starting a thread costs several times more than the whole
// decision in HandleEvent, so finished threads wait for the next run instead of ending. A run may wait
// for seconds (a delay, a slow system call), so when no thread is free a new one is started rather than
// making the run queue behind another; a thread that has had nothing to do for kIdleLife ends. One per
// engine; Submit may be called from any thread; the destructor ends the waiting threads and waits for
// them (the engine has waited for its runs before).
class Engine::RunPool {
 public:
  RunPool() = default;
  ~RunPool() {
    std::unique_lock<std::mutex> lock(mu_);
    stopping_ = true;
    cv_.notify_all();
    gone_.wait(lock, [this] { return threads_ == 0; });
  }
  RunPool(const RunPool&) = delete;
  RunPool& operator=(const RunPool&) = delete;

  // Throws what thread creation throws; the job is then not queued.
  void Submit(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(mu_);
    jobs_.push_back(std::move(job));
    if (jobs_.size() <= idle_) {
      cv_.notify_one();
      return;
    }
    try {
      std::thread([this] { Work(); }).detach();
      ++threads_;
    } catch (...) {
      jobs_.pop_back();
      throw;
    }
  }

 private:
  static constexpr std::chrono::seconds kIdleLife{30};

  void Work() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      ++idle_;
      const bool got = cv_.wait_for(lock, kIdleLife, [this] { return !jobs_.empty() || stopping_; });
      --idle_;
      if (!got || jobs_.empty()) {
        --threads_;
        gone_.notify_all();
        return;
      }
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      base::RunGuarded("rule.runRule", job);
      job = nullptr;  // whatever the run holds is let go before the thread waits again
      lock.lock();
    }
  }

  std::mutex mu_;  // guards the fields below
  std::condition_variable cv_;
  std::condition_variable gone_;  // a thread has ended
  std::deque<std::function<void()>> jobs_;
  std::size_t idle_ = 0;     // threads waiting for a job
  std::size_t threads_ = 0;  // threads started and not yet ended
  bool stopping_ = false;
};

// The engine's side of a deferred action (action/late_result.h). The action may report before the run
// has told the observer that it deferred; such a result waits here, so that an observer always hears
// OnAction(kDeferred) before the OnLateResult that belongs to it.
class Engine::LateReport {
 public:
  LateReport(EngineObserver* observer, std::shared_ptr<const config::Rule> rule, std::size_t index)
      : observer_(observer), rule_(std::move(rule)), index_(index) {}

  // The action's callback; any thread, once.
  void Arrive(const base::Status& st) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!announced_) {
        early_ = st.ok() ? std::optional<base::Error>() : st.error();
        arrived_ = true;
        return;
      }
    }
    observer_->OnLateResult(*rule_, index_, st.ok() ? nullptr : &st.error());
  }

  // The run's thread, right after OnAction(kDeferred).
  void Announced() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      announced_ = true;
      if (!arrived_) {
        return;
      }
    }
    observer_->OnLateResult(*rule_, index_, early_ ? &*early_ : nullptr);
  }

 private:
  EngineObserver* const observer_;
  const std::shared_ptr<const config::Rule> rule_;  // keeps the snapshot it points into
  const std::size_t index_;
  std::mutex mu_;  // guards the three fields below
  bool announced_ = false;
  bool arrived_ = false;
  std::optional<base::Error> early_;
};

namespace {

void Write(base::Logger& logger, base::Level level, std::string_view msg,
           const std::vector<base::Attr>& attrs) {
  if (logger.Enabled(level)) {
    logger.Log(level, msg, attrs);
  }
}

}  // namespace

Engine::Engine(std::shared_ptr<base::Logger> logger, EngineOptions options)
    : logger_(logger ? std::move(logger) : base::Logger::Default()),
      new_action_(std::move(options.new_action)),
      run_timeout_(options.run_timeout),
      now_(std::move(options.now)),
      observer_(options.observer),
      pool_(std::make_unique<RunPool>()) {}

Engine::~Engine() { Wait(); }

void Engine::SetSnapshot(std::shared_ptr<const Snapshot> snap) { snap_.Store(std::move(snap)); }

std::shared_ptr<const Snapshot> Engine::CurrentSnapshot() const { return snap_.Load(); }

void Engine::SetFullscreenProvider(std::function<bool()> probe) { fullscreen_ = std::move(probe); }

Engine::TimePoint Engine::Now() const { return now_ ? now_() : std::chrono::steady_clock::now(); }

void Engine::HandleEvent(const trigger::Event& ev) {
  std::shared_ptr<const Snapshot> keep;
  const config::Rule* chosen = nullptr;
  {
    const SnapshotCell<Snapshot>::Reader reader = snap_.Read();
    const Snapshot* snap = reader.get();
    if (snap == nullptr || !snap->global_enabled) {
      if (observer_ != nullptr) {
        observer_->OnEvent(ev, snap == nullptr ? Outcome::kNoRules : Outcome::kEngineOff, nullptr);
      }
      return;
    }
    // The system is asked at most once per event, and only when a rule that wants the event cares.
    std::optional<bool> fullscreen;
    const config::Rule* skipped = nullptr;
    for (const config::Rule* r : snap->rules) {
      if (!r->enabled || !Matches(*r, ev)) {
        continue;
      }
      if (r->fullscreen != "allow") {
        if (!fullscreen) {
          fullscreen = fullscreen_ && fullscreen_();
        }
        if (*fullscreen) {
          skipped = skipped != nullptr ? skipped : r;
          continue;
        }
      }
      chosen = r;
      break;
    }
    if (chosen == nullptr) {
      if (observer_ != nullptr) {
        ReportNoneChosen(*snap, ev, skipped);
      }
      return;
    }
    // The run keeps the snapshot (and so the rule) alive after the reader ends.
    keep = reader.share();
  }

  // Only the first chosen rule is considered: a refused event is dropped, not passed down.
  if (const Admission admitted = Admit(*chosen); admitted != Admission::kAdmitted) {
    if (observer_ != nullptr) {
      observer_->OnEvent(ev, admitted == Admission::kCooldown ? Outcome::kCooldown : Outcome::kAlreadyRunning,
                         chosen);
    }
    return;
  }
  {
    std::lock_guard<std::mutex> lock(runs_mu_);
    ++runs_;
  }
  try {
    pool_->Submit([this, keep, chosen, ev]() mutable {
      const config::Rule& rule = *chosen;
      // On every way out: the guard is released, then the run is counted out. The snapshot is let go
      // before that, so that nothing of the run is left to clean up once Wait returns; nothing of the
      // engine is touched after EndRun.
      struct Exit {
        Engine* engine;
        const config::Rule& rule;
        std::shared_ptr<const Snapshot>& keep;
        ~Exit() {
          engine->Release(rule.id);
          keep.reset();
          engine->EndRun();
        }
      } exit{this, rule, keep};
      RunRule(rule, keep, ev);
    });
  } catch (const std::exception& e) {
    // No thread for the run: undo the guard and the count so that the rule is not blocked for good.
    Release(chosen->id);
    EndRun();
    Write(*logger_, base::Level::kError, "rule run not started", {{"rule", chosen->id}, {"err", e.what()}});
    if (observer_ != nullptr) {
      observer_->OnEvent(ev, Outcome::kNotStarted, chosen);
    }
  }
}

void Engine::ReportNoneChosen(const Snapshot& snap, const trigger::Event& ev, const config::Rule* skipped) {
  if (skipped != nullptr) {
    observer_->OnEvent(ev, Outcome::kFullscreen, skipped);
    return;
  }
  for (const config::Rule* r : snap.rules) {
    if (!r->enabled && Matches(*r, ev)) {
      observer_->OnEvent(ev, Outcome::kRuleDisabled, r);
      return;
    }
  }
  observer_->OnEvent(ev, Outcome::kNoMatch, nullptr);
}

Engine::Admission Engine::Admit(const config::Rule& rule) {
  std::lock_guard<std::mutex> lock(mu_);
  const TimePoint now = Now();
  const auto it = last_exec_.find(rule.id);
  if (it != last_exec_.end() && rule.cooldown_ms > 0) {
    // Compared in whole milliseconds so that a huge cool-down cannot overflow the clock's unit.
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - it->second).count();
    if (since < rule.cooldown_ms) {
      return Admission::kCooldown;
    }
  }
  if (it != last_exec_.end()) {
    it->second = now;
  } else {
    last_exec_.emplace(rule.id, now);
  }
  return running_.insert(rule.id).second ? Admission::kAdmitted : Admission::kRunning;
}

void Engine::Release(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  running_.erase(id);
}

void Engine::EndRun() {
  std::lock_guard<std::mutex> lock(runs_mu_);
  if (--runs_ == 0) {
    runs_cv_.notify_all();
  }
}

void Engine::Wait() {
  std::unique_lock<std::mutex> lock(runs_mu_);
  runs_cv_.wait(lock, [this] { return runs_ == 0; });
}

void Engine::RunRule(const config::Rule& rule, const std::shared_ptr<const Snapshot>& keep,
                     const trigger::Event& ev) {
  // The run's own deadline, independent of the runtime's context: stopping the runtime waits for runs.
  auto [deadline_ctx, cancel] = base::Context::WithTimeout(base::Context::Background(), run_timeout_);
  struct CancelOnExit {
    base::Context::CancelFunc& cancel;
    ~CancelOnExit() { cancel(); }
  } cancel_on_exit{cancel};
  const base::Context ctx = action::WithRuleNotify(deadline_ctx, rule.notify);

  bool info = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const TimePoint now = Now();
    const auto it = last_log_.find(rule.id);
    if (it == last_log_.end()) {
      last_log_.emplace(rule.id, now);
      info = true;
    } else if (now - it->second >= kFiredInfoInterval) {
      it->second = now;
      info = true;
    }
  }
  Write(*logger_, info ? base::Level::kInfo : base::Level::kDebug, "rule fired",
        {{"rule", rule.id}, {"event", ev.type}, {"actions", rule.actions.size()}});

  if (observer_ != nullptr) {
    observer_->OnEvent(ev, Outcome::kFired, &rule);
  }

  int failed = 0;
  for (std::size_t i = 0; i < rule.actions.size(); ++i) {
    std::optional<base::Error> err;
    std::shared_ptr<LateReport> late;
    Step step = Step::kOk;
    try {
      step = RunAction(ctx, rule, keep, i, err, late);
    } catch (...) {
      // The rest of the chain is not run, and the run does not count its failures.
      const std::string what = base::CurrentExceptionText();
      Write(*logger_, base::Level::kError, "rule action panic", {{"rule", rule.id}, {"panic", what}});
      if (observer_ != nullptr) {
        const base::Error panic(what);
        observer_->OnAction(rule, i, Step::kPanic, &panic);
        observer_->OnRunEnd(rule, failed + 1);
      }
      return;
    }
    failed += step == Step::kOk || step == Step::kDeferred ? 0 : 1;
    if (observer_ != nullptr) {
      observer_->OnAction(rule, i, step, err ? &*err : nullptr);
      if (step == Step::kDeferred) {
        late->Announced();
      }
    }
  }
  if (failed > 0) {
    Write(*logger_, base::Level::kWarn, "rule completed with errors",
          {{"rule", rule.id}, {"failed", failed}});
  }
  if (observer_ != nullptr) {
    observer_->OnRunEnd(rule, failed);
  }
}

Step Engine::RunAction(const base::Context& ctx, const config::Rule& rule,
                       const std::shared_ptr<const Snapshot>& keep, std::size_t index,
                       std::optional<base::Error>& err, std::shared_ptr<LateReport>& late) {
  const config::ActionConfig& ac = rule.actions[index];
  auto made = new_action_(ac.type);
  if (!made.ok()) {
    Write(*logger_, base::Level::kError, "rule action skipped",
          {{"rule", rule.id}, {"action", ac.type}, {"err", made.error()}});
    err = made.error();
    return Step::kUnknown;
  }
  action::Action& a = **made;
  if (base::Status st = a.Validate(ac.params); !st.ok()) {
    Write(*logger_, base::Level::kError, "rule action invalid",
          {{"rule", rule.id}, {"action", ac.type}, {"err", st.error()}});
    err = st.error();
    return Step::kInvalid;
  }
  // The late result may come after the run, so it holds the rule through the snapshot it belongs to.
  std::shared_ptr<action::LateResultSlot> slot;
  base::Context action_ctx = ctx;
  if (observer_ != nullptr) {
    late = std::make_shared<LateReport>(observer_, std::shared_ptr<const config::Rule>(keep, &rule), index);
    slot = std::make_shared<action::LateResultSlot>([late](const base::Status& st) { late->Arrive(st); });
    action_ctx = action::WithLateResult(ctx, slot);
  }
  if (base::Status st = a.Execute(action_ctx, ac.params); !st.ok()) {
    Write(*logger_, base::Level::kError, "rule action failed",
          {{"rule", rule.id}, {"action", ac.type}, {"err", st.error()}});
    err = st.error();
    return Step::kFailed;
  }
  Write(*logger_, base::Level::kDebug, "rule action ok", {{"rule", rule.id}, {"action", ac.type}});
  return slot && slot->Taken() ? Step::kDeferred : Step::kOk;
}

}  // namespace vantrel::rule
