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

ActivityRecorder::ActivityRecorder(ActivityLog& log, TellFunc tell, std::function<bool()> allowed)
    : log_(log), tell_(std::move(tell)), allowed_(std::move(allowed)) {}

void ActivityRecorder::OnEvent(const trigger::Event& ev, Outcome outcome, const config::Rule* rule) {
  ActivityEntry e;
  e.level = LevelOf(outcome);
  if (outcome == Outcome::kFired && rule != nullptr) {
    e.text = EventText(ev) + " → " + RuleLabel(*rule);
    e.open = true;
    const std::uint64_t id = log_.Add(std::move(e));
    std::lock_guard<std::mutex> lock(mu_);
    runs_[rule->ID] = Run{id, {}};
    return;
  }
  e.text = EventText(ev) + "：" + OutcomeText(outcome, rule);
  log_.Add(std::move(e));
}

void ActivityRecorder::OnAction(const config::Rule& rule, std::size_t index, Step step,
                                const base::Error* err) {
  if (index >= rule.Actions.size()) {
    return;
  }
  std::string words = ActionText(rule.Actions[index], step, err);
  std::uint64_t entry = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const auto it = runs_.find(rule.ID);
    if (it == runs_.end()) {
      return;
    }
    entry = it->second.entry;
    if (step != Step::kOk && it->second.first_failure.empty()) {
      it->second.first_failure = words;
    }
  }
  log_.Amend(entry, [&](ActivityEntry& e) { e.details.push_back(std::move(words)); });
}

void ActivityRecorder::OnRunEnd(const config::Rule& rule, int failed) {
  Run run;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const auto it = runs_.find(rule.ID);
    if (it == runs_.end()) {
      return;
    }
    run = std::move(it->second);
    runs_.erase(it);
  }
  log_.Amend(run.entry, [&](ActivityEntry& e) {
    e.open = false;
    e.level = failed > 0 ? ActivityLevel::kError : ActivityLevel::kSuccess;
  });
  if (failed == 0) {
    notices_.Succeeded(rule.ID);
    return;
  }
  if ((allowed_ && !allowed_()) || !notices_.Failed(rule.ID)) {
    return;
  }
  std::string body = RuleLabel(rule) + "：" + run.first_failure;
  if (failed > 1) {
    body += base::Format("；另有 %d 个动作失败", {failed - 1});
  }
  body += "。详情见设置窗口的“活动”页。";
  if (tell_) {
    tell_(FailureNotice{rule.ID, kFailureNoticeTitle, std::move(body)});
  }
}

}  // namespace vantrel::rule
