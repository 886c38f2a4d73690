#include "rule/activity_recorder.h"

#include <utility>

#include "base/text.h"
#include "rule/activity_words.h"

namespace vantrel::rule {
namespace {

ActivityLevel LevelOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::kFired:
    case Outcome::kCooldown:
    case Outcome::kAlreadyRunning:
      return ActivityLevel::kInfo;  // a wheel turned quickly meets these all the time
    case Outcome::kNotStarted:
      return ActivityLevel::kError;
    case Outcome::kNoRules:
    case Outcome::kEngineOff:
    case Outcome::kNoMatch:
    case Outcome::kRuleDisabled:
    case Outcome::kFullscreen:
      break;
  }
  return ActivityLevel::kWarning;
}

}  // namespace

ActivityRecorder::ActivityRecorder(ActivityLog& log, Kinds kinds, TellFunc tell,
                                   std::function<bool()> allowed)
    : log_(log), kinds_(kinds), tell_(std::move(tell)), allowed_(std::move(allowed)) {}

void ActivityRecorder::OnEvent(const trigger::Event& ev, Outcome outcome, const config::Rule* rule) {
  ActivityEntry e;
  e.level = LevelOf(outcome);
  if (outcome == Outcome::kFired && rule != nullptr) {
    e.text = EventText(ev, kinds_) + " → " + RuleLabel(*rule);
    e.open = true;
    const std::uint64_t id = log_.Add(std::move(e));
    std::lock_guard<std::mutex> lock(mu_);
    current_[rule->id] = id;
    Run& run = runs_[id];
    run.rule_id = rule->id;
    run.rule_label = RuleLabel(*rule);
    return;
  }
  e.text = EventText(ev, kinds_) + "：" + OutcomeText(outcome, rule);
  log_.Add(std::move(e));
}

void ActivityRecorder::FailedLocked(Run& run, const std::string& words) {
  ++run.failed;
  if (run.first_failure.empty()) {
    run.first_failure = words;
  }
}

void ActivityRecorder::OnAction(const config::Rule& rule, std::size_t index, Step step,
                                const base::Error* err) {
  if (index >= rule.actions.size()) {
    return;
  }
  std::string words = ActionText(rule.actions[index], step, err, kinds_);
  std::uint64_t entry = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const auto cur = current_.find(rule.id);
    if (cur == current_.end()) {
      return;
    }
    entry = cur->second;
    Run& run = runs_[entry];
    if (step == Step::kDeferred) {
      run.line[index] = run.lines;
      ++run.waiting;
      late_[{rule.id, index}].push_back(entry);
    } else if (step != Step::kOk) {
      FailedLocked(run, words);
    }
    ++run.lines;
  }
  log_.Amend(entry, [&](ActivityEntry& e) { e.details.push_back(std::move(words)); });
}

void ActivityRecorder::OnRunEnd(const config::Rule& rule, int /*failed*/) {
  std::uint64_t entry = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const auto cur = current_.find(rule.id);
    if (cur == current_.end()) {
      return;
    }
    entry = cur->second;
    current_.erase(cur);
    runs_[entry].ended = true;
  }
  FinishIfDone(entry);
}

void ActivityRecorder::OnLateResult(const config::Rule& rule, std::size_t index, const base::Error* err) {
  if (index >= rule.actions.size()) {
    return;
  }
  std::string words =
      ActionText(rule.actions[index], err == nullptr ? Step::kOk : Step::kFailed, err, kinds_);
  std::uint64_t entry = 0;
  std::size_t line = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const auto waiting = late_.find({rule.id, index});
    if (waiting == late_.end()) {
      return;
    }
    entry = waiting->second.front();
    waiting->second.pop_front();
    if (waiting->second.empty()) {
      late_.erase(waiting);
    }
    Run& run = runs_[entry];
    line = run.line[index];
    --run.waiting;
    if (err != nullptr) {
      FailedLocked(run, words);
    }
  }
  log_.Amend(entry, [&](ActivityEntry& e) {
    if (line < e.details.size()) {
      e.details[line] = std::move(words);
    }
  });
  FinishIfDone(entry);
}

void ActivityRecorder::FinishIfDone(std::uint64_t entry) {
  Run run;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const auto it = runs_.find(entry);
    if (it == runs_.end() || !it->second.ended || it->second.waiting > 0) {
      return;
    }
    run = std::move(it->second);
    runs_.erase(it);
  }
  log_.Amend(entry, [&](ActivityEntry& e) {
    e.open = false;
    e.level = run.failed > 0 ? ActivityLevel::kError : ActivityLevel::kSuccess;
  });
  if (run.failed == 0) {
    notices_.Succeeded(run.rule_id);
    return;
  }
  if ((allowed_ && !allowed_()) || !notices_.Failed(run.rule_id)) {
    return;
  }
  std::string body = run.rule_label + "：" + run.first_failure;
  if (run.failed > 1) {
    body += base::Format("；另有 %d 个动作失败", {run.failed - 1});
  }
  body += "。详情见设置窗口的“活动”页。";
  if (tell_) {
    tell_(FailureNotice{run.rule_id, kFailureNoticeTitle, std::move(body)});
  }
}

}  // namespace vantrel::rule
