/*
 * Words what happened to the configuration and triggers as activity log entries, each built by
 * Note from a level and a text. AppliedNote alone adjusts its entry afterwards, raising the level
 * from info to warning as it finds problems.
 */
#include "app/activity_notes.h"

#include <utility>

#include "base/text.h"
#include "rule/activity_words.h"
#include "trigger/registry.h"

namespace vantrel::app {
namespace {

rule::ActivityEntry Note(rule::ActivityLevel level, std::string text) {
  rule::ActivityEntry e;
  e.level = level;
  e.text = std::move(text);
  return e;
}

}  // namespace

rule::ActivityEntry AppliedNote(const rule::Snapshot& snap, int triggers) {
  std::size_t enabled = 0;
  for (const config::Rule* r : snap.rules) {
    enabled += r->enabled ? 1 : 0;
  }
  rule::ActivityEntry e = Note(rule::ActivityLevel::kInfo, "已应用配置：");
  // The order matters: a paused engine is reported even when no rule is enabled either, because
  // resuming it comes first.
  if (!snap.global_enabled) {
    e.level = rule::ActivityLevel::kWarning;
    e.text += "规则引擎已暂停，规则都不会执行";
  } else if (enabled == 0) {
    e.level = rule::ActivityLevel::kWarning;
    e.text += "没有启用的规则";
  } else {
    e.text += base::Format("%d 条规则启用中，%d 个触发器在运行", {enabled, triggers});
    // Five enabled rules with 0 triggers keep the normal sentence but become a warning, since
    // nothing can fire them.
    if (triggers == 0) {
      e.level = rule::ActivityLevel::kWarning;
    }
  }
  // Appended to whichever sentence was chosen above, so faulty rules are mentioned even while the
  // engine is paused.
  if (snap.bad_count > 0) {
    e.level = rule::ActivityLevel::kWarning;
    e.text += base::Format("；%d 条规则有错误，未生效", {snap.bad_count});
  }
  return e;
}

rule::ActivityEntry ConfigProblemNote(const std::string& told) {
  return Note(rule::ActivityLevel::kWarning, told);
}

rule::ActivityEntry ConfigUnreadNote(const base::Error& err, bool at_start) {
  return Note(rule::ActivityLevel::kError, std::string(at_start ? "无法读取配置文件，本次使用默认规则："
                                                                : "无法读取配置文件，仍在使用上次的规则：") +
                                               rule::Reason(err));
}

// Names the trigger type by its display name, then the rule it leaves idle, then the reason.
rule::ActivityEntry TriggerNote(const config::Rule& rule, const base::Error& err,
                                const trigger::Registry& triggers) {
  return Note(rule::ActivityLevel::kError, "触发器未能启动：" + triggers.DisplayName(rule.trigger.type) +
                                               "，" + rule::RuleLabel(rule) + "不会被触发：" +
                                               rule::Reason(err));
}

}  // namespace vantrel::app
