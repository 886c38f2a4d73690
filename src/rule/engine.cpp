#include "rule/engine.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <thread>
#include <utility>

#include "action/notify.h"
#include "action/registry.h"
#include "base/context.h"
#include "base/task.h"
#include "rule/match.h"

namespace vantrel::rule {
namespace {

constexpr std::chrono::seconds kFiredInfoInterval{1};

// The threads that rule runs execute on. Starting a thread costs several times more than the whole
// decision in HandleEvent, so finished threads wait for the next run instead of ending. A run may wait
// for seconds (a delay, a slow system call), so when no thread is free a new one is started rather than
// making the run queue behind another; a thread that has had nothing to do for kIdleLife ends.
// Process-wide, never torn down; Submit may be called from any thread.
class RunPool {
 public:
  static RunPool& Shared() {
    static RunPool* const pool = new RunPool();
    return *pool;
  }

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
      const bool got = cv_.wait_for(lock, kIdleLife, [this] { return !jobs_.empty(); });
      --idle_;
      if (!got) {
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

  std::mutex mu_;  // guards jobs_ and idle_
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::size_t idle_ = 0;  // threads waiting for a job
};

void Write(base::Logger& logger, base::Level level, std::string_view msg,
           const std::vector<base::Attr>& attrs) {
  if (logger.Enabled(level)) {
    logger.Log(level, msg, attrs);
  }
}

}  // namespace

std::unique_ptr<Engine> Engine::New(std::shared_ptr<base::Logger> logger) {
  return std::make_unique<Engine>(std::move(logger));
}

Engine::Engine(std::shared_ptr<base::Logger> logger, EngineOptions options)
    : logger_(logger ? std::move(logger) : base::Logger::Default()),
      new_action_(std::move(options.new_action)),
      run_timeout_(options.run_timeout),
      now_(std::move(options.now)) {
  if (!new_action_) {
    new_action_ = [](const std::string& type) { return action::New(type); };
  }
}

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
    if (snap == nullptr || !snap->GlobalEnabled) {
      return;
    }
    const bool fullscreen = fullscreen_ && fullscreen_();
    for (const config::Rule* r : snap->Rules) {
      if (!r->Enabled || !Matches(*r, ev)) {
        continue;
      }
      if (fullscreen && r->Fullscreen != "allow") {
        continue;
      }
      chosen = r;
      break;
    }
    if (chosen == nullptr) {
      return;
    }
    // The run keeps the snapshot (and so the rule) alive after the reader ends.
    keep = reader.share();
  }

  // Only the first chosen rule is considered: a refused event is dropped, not passed down.
  if (!Admit(*chosen)) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(runs_mu_);
    ++runs_;
  }
  try {
    RunPool::Shared().Submit([this, keep, chosen, ev]() mutable {
      const config::Rule& rule = *chosen;
      // On every way out: a failure escaping an action is logged, then the guard is released, then the
      // run is counted out. The snapshot is let go before that, so that nothing of the run is left to
      // clean up once Wait returns; nothing of the engine is touched after EndRun.
      struct Exit {
        Engine* engine;
        const config::Rule& rule;
        std::shared_ptr<const Snapshot>& keep;
        ~Exit() {
          engine->Release(rule.ID);
          keep.reset();
          engine->EndRun();
        }
      } exit{this, rule, keep};
      try {
        RunRule(rule, ev);
      } catch (...) {
        Write(*logger_, base::Level::kError, "rule action panic",
              {{"rule", rule.ID}, {"panic", base::CurrentExceptionText()}});
      }
    });
  } catch (const std::exception& e) {
    // No thread for the run: undo the guard and the count so that the rule is not blocked for good.
    Release(chosen->ID);
    EndRun();
    Write(*logger_, base::Level::kError, "rule run not started", {{"rule", chosen->ID}, {"err", e.what()}});
  }
}

bool Engine::Admit(const config::Rule& rule) {
  std::lock_guard<std::mutex> lock(mu_);
  const TimePoint now = Now();
  const auto it = last_exec_.find(rule.ID);
  if (it != last_exec_.end() && rule.CooldownMs > 0) {
    // Compared in whole milliseconds so that a huge cool-down cannot overflow the clock's unit.
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - it->second).count();
    if (since < rule.CooldownMs) {
      return false;
    }
  }
  if (it != last_exec_.end()) {
    it->second = now;
  } else {
    last_exec_.emplace(rule.ID, now);
  }
  return running_.insert(rule.ID).second;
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

void Engine::RunRule(const config::Rule& rule, const trigger::Event& ev) {
  // The run's own deadline, independent of the runtime's context: stopping the runtime waits for runs.
  auto [deadline_ctx, cancel] = base::Context::WithTimeout(base::Context::Background(), run_timeout_);
  struct CancelOnExit {
    base::Context::CancelFunc& cancel;
    ~CancelOnExit() { cancel(); }
  } cancel_on_exit{cancel};
  const base::Context ctx = action::WithRuleNotify(deadline_ctx, rule.Notify);

  bool info = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const TimePoint now = Now();
    const auto it = last_log_.find(rule.ID);
    if (it == last_log_.end()) {
      last_log_.emplace(rule.ID, now);
      info = true;
    } else if (now - it->second >= kFiredInfoInterval) {
      it->second = now;
      info = true;
    }
  }
  Write(*logger_, info ? base::Level::kInfo : base::Level::kDebug, "rule fired",
        {{"rule", rule.ID}, {"event", ev.Type}, {"actions", rule.Actions.size()}});

  int failed = 0;
  for (const config::ActionConfig& ac : rule.Actions) {
    auto made = new_action_(ac.Type);
    if (!made.ok()) {
      Write(*logger_, base::Level::kError, "rule action skipped",
            {{"rule", rule.ID}, {"action", ac.Type}, {"err", made.error()}});
      ++failed;
      continue;
    }
    action::Action& a = **made;
    if (base::Status st = a.Validate(ac.Params); !st.ok()) {
      Write(*logger_, base::Level::kError, "rule action invalid",
            {{"rule", rule.ID}, {"action", ac.Type}, {"err", st.error()}});
      ++failed;
      continue;
    }
    if (base::Status st = a.Execute(ctx, ac.Params); !st.ok()) {
      Write(*logger_, base::Level::kError, "rule action failed",
            {{"rule", rule.ID}, {"action", ac.Type}, {"err", st.error()}});
      ++failed;
      continue;
    }
    Write(*logger_, base::Level::kDebug, "rule action ok", {{"rule", rule.ID}, {"action", ac.Type}});
  }
  if (failed > 0) {
    Write(*logger_, base::Level::kWarn, "rule completed with errors",
          {{"rule", rule.ID}, {"failed", failed}});
  }
}

}  // namespace vantrel::rule
