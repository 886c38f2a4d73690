/*
 * Holds the settings window's working copy and carries out its commands. Texts typed by the user
 * live in draft; CommitDraft moves them into cfg, and Save writes cfg through a callback. base_ is
 * the configuration last loaded, saved or applied, against which ConfigApplied tells a foreign
 * change from the window's own. Switching, adding and duplicating commit the draft first and stop
 * if that fails; deleting and reloading drop it. Recheck must follow changes to the rules or the
 * draft, since ProblemsOf and the save blocker answer from what it last computed.
 */
#include "settings/state.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "base/text.h"
#include "settings/refusal_text.h"

namespace vantrel::settings {
namespace {

struct LabelPair {
  const char* label;
  const char* value;
};
constexpr LabelPair kThemes[] = {{"跟随系统", "system"}, {"浅色", "light"}, {"深色", "dark"}};
constexpr LabelPair kPositions[] = {{"底部", "bottom"}, {"顶部", "top"}, {"左侧", "left"}, {"右侧", "right"}};

template <size_t N>
std::vector<std::string> Labels(const LabelPair (&pairs)[N]) {
  std::vector<std::string> out;
  for (const LabelPair& p : pairs) {
    out.emplace_back(p.label);
  }
  return out;
}

// The label of a stored value, the first label for an unknown value.
template <size_t N>
std::string LabelOf(const LabelPair (&pairs)[N], const std::string& value) {
  for (const LabelPair& p : pairs) {
    if (value == p.value) {
      return p.label;
    }
  }
  // For example, an unknown theme "blue" is shown as "跟随系统"; a later save then stores "system".
  return pairs[0].label;
}

// The stored value of a label, the first value for an unknown label.
template <size_t N>
std::string ValueOf(const LabelPair (&pairs)[N], const std::string& label) {
  for (const LabelPair& p : pairs) {
    if (label == p.label) {
      return p.value;
    }
  }
  return pairs[0].value;
}

}  // namespace

std::vector<std::string> ThemeLabels() { return Labels(kThemes); }
std::vector<std::string> OsdPositionLabels() { return Labels(kPositions); }
std::string ThemeLabelOf(const std::string& stored) { return LabelOf(kThemes, stored); }
std::string ThemeValueOf(const std::string& label) { return ValueOf(kThemes, label); }
std::string OsdPositionLabelOf(const std::string& stored) { return LabelOf(kPositions, stored); }
std::string OsdPositionValueOf(const std::string& label) { return ValueOf(kPositions, label); }

WindowState::WindowState(Options opts)
    : opts_(std::move(opts)), log_(opts_.logger ? opts_.logger : base::Logger::Default()) {
  activity.log = opts_.activity;
}

base::Logger& WindowState::log() const { return *log_; }

void WindowState::SetStatus(std::string text, StatusKind kind) {
  status_ = std::move(text);
  status_kind_ = kind;
}

void WindowState::Reload() {
  LoadOutcome loaded = opts_.load ? opts_.load() : LoadOutcome{config::Default(), std::nullopt};
  // Without a configuration the defaults are shown, but saving them would replace the user's file,
  // which the loader deliberately left alone; saving waits until a load succeeds.
  can_save_ = loaded.config.has_value() && loaded.savable;
  // Three outcomes follow: no configuration bars saving, a savable one allows it, and one that was
  // read but is not savable also raises the banner.
  file_problem_ = loaded.config.has_value() && !loaded.savable;
  ResetFrom(loaded.config ? *loaded.config : config::Default());
  external_change_ = false;
  confirm_overwrite_ = false;
  if (file_problem_) {
    ConfigProblem(loaded.error ? loaded.error->message() : std::string("配置文件有误"));
  } else if (loaded.error) {
    std::string text = "读取配置时发生错误（已使用默认配置）：" + loaded.error->message();
    if (!can_save_) {
      text += "（为保护原文件，暂不能保存）";
    }
    SetStatus(std::move(text), StatusKind::kError);
  } else {
    SetStatus("", StatusKind::kNeutral);
  }
  Recheck();
}

void WindowState::ResetFrom(const config::Config& c) {
  cfg = c;
  base_ = c;
  dirty_ = false;
  // The old draft has to go before SelectRule runs, which would otherwise commit its texts into
  // the new configuration.
  sel.clear();
  draft.reset();
  theme_choice = ThemeLabelOf(c.global.theme);
  osd_position = OsdPositionLabelOf(c.global.osd.position);
  osd_margin = static_cast<double>(c.global.osd.margin);
  page = 0;
  if (opts_.auto_start) {
    auto_start = opts_.auto_start();
  }
  if (!cfg.rules.empty()) {
    SelectRule(cfg.rules.front().id);
  }
  Recheck();
}

int WindowState::RuleIndex(const std::string& id) const {
  for (size_t i = 0; i < cfg.rules.size(); ++i) {
    if (cfg.rules[i].id == id) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Takes the lowest free number: with rule-1 and rule-3 present the result is rule-2. The loop ends
// because the list is finite.
std::string WindowState::NextRuleID() const {
  for (int n = 1;; ++n) {
    std::string id = "rule-" + std::to_string(n);
    if (RuleIndex(id) < 0) {
      return id;
    }
  }
}

// Commits the draft before leaving it. An id that is not in the list clears the selection. For the
// id the draft already has, no commit takes place and the draft is built again from cfg, so
// callers that want to keep typed texts must commit beforehand.
void WindowState::SelectRule(const std::string& id) {
  if (draft && draft->id != id) {
    if (base::Status st = CommitDraft(); !st.ok()) {
      sel = draft->id;
      SetStatus("当前规则有错误，未切换：" + st.error().message(), StatusKind::kError);
      return;
    }
  }
  const int i = RuleIndex(id);
  if (i < 0) {
    sel.clear();
    draft.reset();
    return;
  }
  sel = id;
  draft = NewRuleDraft(cfg.rules[static_cast<size_t>(i)], opts_.kinds);
  scroll_to_top = true;
  Recheck();
}

// Succeeds with nothing done when there is no draft or its rule has left the list. Neither dirty_
// nor the checks are updated here; that is up to the caller.
base::Status WindowState::CommitDraft() {
  if (!draft) {
    return {};
  }
  const int i = RuleIndex(draft->id);
  if (i < 0) {
    return {};
  }
  config::Rule& rule = cfg.rules[static_cast<size_t>(i)];
  // A draft nobody edited leaves its rule exactly as stored.
  if (SameEdits(*draft, NewRuleDraft(rule, opts_.kinds))) {
    return {};
  }
  VT_ASSIGN_OR_RETURN(config::Rule built, draft->Build());
  rule = std::move(built);
  return {};
}

void WindowState::MarkDirty() {
  dirty_ = true;
  if (status_kind_ != StatusKind::kError) {
    SetStatus("有未保存的修改", StatusKind::kNeutral);
  }
  Recheck();
}

void WindowState::AddRule() {
  if (base::Status st = CommitDraft(); !st.ok()) {
    SetStatus("当前规则有错误，无法新建：" + st.error().message(), StatusKind::kError);
    return;
  }
  config::Rule r;
  r.id = NextRuleID();
  r.name = "新规则";
  r.enabled = true;
  r.notify = true;
  r.priority = 100;
  r.cooldown_ms = 500;
  r.fullscreen = "ignore";
  r.trigger.type = "mouse_corner";
  r.trigger.params = opts_.kinds.triggers->DefaultParams("mouse_corner");
  config::ActionConfig a;
  a.type = "switch_virtual_desktop";
  a.params = config::Nullable<config::Params>(config::Params{{"mode", "alternate"}}, true);
  r.actions.push_back(std::move(a));
  r.actions.present = true;
  cfg.rules.push_back(r);
  cfg.rules.present = true;
  page = 0;
  scroll_to_top = true;
  sel = r.id;
  draft = NewRuleDraft(r, opts_.kinds);
  dirty_ = true;
  SetStatus("已新建规则，保存后生效", StatusKind::kNeutral);
  Recheck();
}

void WindowState::DuplicateRule() {
  if (!draft || RuleIndex(draft->id) < 0) {
    return;
  }
  if (base::Status st = CommitDraft(); !st.ok()) {
    SetStatus("当前规则有错误，无法复制：" + st.error().message(), StatusKind::kError);
    return;
  }
  const size_t i = static_cast<size_t>(RuleIndex(draft->id));
  // Copied by value: the insert below may move the vector's elements, which would leave a
  // reference dangling.
  config::Rule copy = cfg.rules[i];
  copy.id = NextRuleID();
  copy.name += " 副本";
  cfg.rules.insert(cfg.rules.begin() + static_cast<std::ptrdiff_t>(i) + 1, copy);
  sel = copy.id;
  draft = NewRuleDraft(copy, opts_.kinds);
  scroll_to_top = true;
  dirty_ = true;
  SetStatus("已复制规则，保存后生效", StatusKind::kNeutral);
  Recheck();
}

void WindowState::DeleteRule() {
  if (!draft) {
    return;
  }
  const int i = RuleIndex(draft->id);
  if (i < 0) {
    return;
  }
  cfg.rules.erase(cfg.rules.begin() + i);
  dirty_ = true;
  // Clearing the draft first stops SelectRule from committing the deleted rule's texts, which
  // another rule with the same id would otherwise receive.
  sel.clear();
  draft.reset();
  if (!cfg.rules.empty()) {
    // The rule that moved into the gap is selected, or else the new last one: deleting index 2 of
    // three rules gives min(2, 1) = 1.
    const size_t next = std::min(static_cast<size_t>(i), cfg.rules.size() - 1);
    SelectRule(cfg.rules[next].id);
  }
  SetStatus("已删除规则，保存后生效", StatusKind::kNeutral);
  Recheck();
}

// Swaps with the rule delta places away; a target outside the list does nothing. The draft finds
// its rule by id, so it needs no change.
void WindowState::MoveRule(int delta) {
  if (!draft) {
    return;
  }
  const int i = RuleIndex(draft->id);
  const int j = i + delta;
  if (i < 0 || j < 0 || j >= static_cast<int>(cfg.rules.size())) {
    return;
  }
  std::swap(cfg.rules[static_cast<size_t>(i)], cfg.rules[static_cast<size_t>(j)]);
  MarkDirty();
}

void WindowState::Revert() {
  Reload();
  if (status_kind_ != StatusKind::kError) {
    SetStatus("已放弃未保存的修改", StatusKind::kNeutral);
  }
}

// Each early return leaves dirty_ as it was, which ResolveClose relies on. The rule edits reach
// cfg before the overwrite question, the global settings after it.
void WindowState::Save() {
  if (!can_save_) {
    SetStatus("保存失败：配置文件未能读取，为避免覆盖原文件暂不能保存；请修复文件后点击还原",
              StatusKind::kError);
    return;
  }
  // The controls may have changed the draft since the last check. A rule that cannot work is not
  // written: the status line shows SaveBlocker for as long as it holds, so no status is set here.
  Recheck();
  if (!blocker_.empty()) {
    return;
  }
  if (base::Status st = CommitDraft(); !st.ok()) {
    SetStatus("保存失败：" + st.error().message(), StatusKind::kError);
    return;
  }
  // The first press only asks and arms confirm_overwrite_; the second passes this test.
  // ConfigApplied disarms it on a further foreign change, so that one is asked about anew.
  if (external_change_ && !confirm_overwrite_) {
    confirm_overwrite_ = true;
    SetStatus("配置文件已在别处修改：再次点击保存将覆盖那些修改，点击还原则载入文件中的内容",
              StatusKind::kError);
    return;
  }
  cfg.global.theme = ThemeValueOf(theme_choice);
  cfg.global.osd.position = OsdPositionValueOf(osd_position);
  // llround has no defined result for NaN or infinity; the margin then keeps its former value.
  if (std::isfinite(osd_margin)) {
    cfg.global.osd.margin = std::llround(osd_margin);  // halves away from zero
  }
  // A missing save callback counts as success. On failure dirty_ and base_ stay, so the edits
  // still count as unsaved.
  if (base::Status st = opts_.save ? opts_.save(cfg) : base::Status(); !st.ok()) {
    SetStatus("保存失败：" + st.error().message(), StatusKind::kError);
    log().Error("save config failed", {{"err", st.error()}});
    return;
  }
  dirty_ = false;
  // ConfigApplied compares with base_, so this has to be set before on_saved, or the window's own
  // save could be taken for a foreign change.
  base_ = cfg;
  external_change_ = false;
  confirm_overwrite_ = false;
  set_aside_text_.clear();  // the file now holds what the user chose
  backup_.clear();
  const std::vector<std::string> problems = ValidateConfig(cfg);
  if (!problems.empty()) {
    SetStatus(base::Format("已保存；%d 条规则存在问题、暂不生效：%s", {problems.size(), problems.front()}),
              StatusKind::kError);
  } else {
    SetStatus("已保存", StatusKind::kSuccess);
  }
  if (opts_.on_saved) {
    // The runtime gets a copy of its own: later edits here never reach it.
    const config::Config saved = cfg;
    opts_.on_saved(saved);
  }
  log().Info("config saved", {{"rules", cfg.rules.size()}});
}

// auto_start holds the wanted state on entry; a failed call flips it back to the state before the
// change.
void WindowState::ToggleAutoStart() {
  if (!opts_.set_auto_start) {
    return;
  }
  if (base::Status st = opts_.set_auto_start(auto_start); !st.ok()) {
    auto_start = !auto_start;
    SetStatus("设置开机自启失败：" + st.error().message(), StatusKind::kError);
    return;
  }
  SetStatus(auto_start ? "已启用开机自启" : "已关闭开机自启", StatusKind::kNeutral);
}

// Bars saving until a configuration arrives through ConfigApplied or a Reload gets a savable one.
void WindowState::ConfigProblem(const std::string& text) {
  file_problem_ = true;
  can_save_ = false;
  problem_text_ = text + "。请在配置文件中改正，改正前不能在此保存";
}

void WindowState::ConfigSetAside(const std::string& text, const std::string& backup) {
  set_aside_text_ = text;
  backup_ = backup;
}

std::optional<WindowState::Banner> WindowState::banner() const {
  if (file_problem_) {
    return Banner{problem_text_, backup_};
  }
  if (!set_aside_text_.empty()) {
    return Banner{set_aside_text_, backup_};
  }
  return std::nullopt;
}

void WindowState::OpenConfigFile() const {
  if (opts_.open_path && !opts_.config_path.empty()) {
    opts_.open_path(opts_.config_path);
  }
}

void WindowState::OpenBackup() const {
  if (opts_.open_path && !backup_.empty()) {
    opts_.open_path(backup_);
  }
}

void WindowState::TriggersFailed(const std::map<std::string, base::Error>& failures) {
  // Each call replaces the whole set, so a rule missing from failures no longer shows one.
  start_failures_.clear();
  for (const auto& [id, err] : failures) {
    start_failures_.emplace(id, DescribeStartFailure(err));
  }
}

std::string WindowState::StartFailureOf(const std::string& id) const {
  const auto it = start_failures_.find(id);
  return it != start_failures_.end() ? it->second : std::string();
}

// The empty static gives unknown ids something to refer to. A returned reference must not be kept
// across Recheck, which clears the map.
const std::vector<RuleProblem>& WindowState::ProblemsOf(const std::string& id) const {
  static const std::vector<RuleProblem> kNone;
  const auto it = problems_.find(id);
  return it != problems_.end() ? it->second : kNone;
}

// Rebuilds problems_ and blocker_ from nothing. The draft stands in for its rule, so texts not yet
// committed are judged; the other rules are judged as they are in cfg.
void WindowState::Recheck() {
  problems_.clear();
  blocker_.clear();
  const int edited = draft ? RuleIndex(draft->id) : -1;
  std::set<std::string> seen;
  std::size_t total = 0;
  for (size_t i = 0; i < cfg.rules.size(); ++i) {
    const config::Rule& r = cfg.rules[i];
    // Matched by position, not id, so with a repeated id the draft stands in for the first of them
    // alone.
    const bool is_draft = static_cast<int>(i) == edited;
    std::vector<RuleProblem> found = is_draft ? CheckDraft(*draft) : CheckRule(r, opts_.kinds);
    if (r.id.empty()) {
      // Put in front, so that an id problem is the one the blocker quotes.
      found.insert(found.begin(), {"id", "规则 ID 不能为空", "规则 ID 不能为空"});
    } else if (!seen.insert(r.id).second) {
      found.insert(found.begin(), {"id", "规则 ID 与前面的规则重复", "规则 ID 与前面的规则重复"});
    }
    if (found.empty()) {
      continue;
    }
    if (blocker_.empty()) {
      std::string name(base::TrimSpace(is_draft ? draft->name : r.name));
      blocker_ = base::Format("规则“%s”：%s", {name.empty() ? r.id : name, found.front().summary});
    }
    total += found.size();
    // Rules with the same id share a slot, so problems are appended, not assigned.
    std::vector<RuleProblem>& slot = problems_[r.id];
    slot.insert(slot.end(), found.begin(), found.end());
  }
  // The blocker quotes one problem; with one in the first rule and two in the third, total is 3
  // and "（共 3 处问题）" is added.
  if (total > 1) {
    blocker_ += base::Format("（共 %d 处问题）", {total});
  }
}

void WindowState::ConfigApplied(const config::Config& applied) {
  if (file_problem_) {
    // A readable version came: the file and the window agree again.
    file_problem_ = false;
    can_save_ = true;
    SetStatus("", StatusKind::kNeutral);
  }
  if (applied == base_) {
    return;  // what we loaded or saved ourselves
  }
  base_ = applied;
  // The file has moved on: what the start set aside is no news any more, and "已保存" is not about it.
  set_aside_text_.clear();
  backup_.clear();
  if (status_kind_ == StatusKind::kSuccess) {
    SetStatus("", StatusKind::kNeutral);
  }
  if (!dirty_) {
    // Nothing to lose: show the file as it is now, on the same rule and page.
    const std::string keep = sel;
    const int keep_page = page;
    ResetFrom(applied);
    can_save_ = true;
    external_change_ = false;
    confirm_overwrite_ = false;
    page = keep_page;
    if (!keep.empty() && RuleIndex(keep) >= 0) {
      SelectRule(keep);
    }
    return;
  }
  // Unsaved edits stay in cfg; base_ already holds the applied version, so the same version
  // arriving again is ignored above.
  external_change_ = true;
  confirm_overwrite_ = false;
  SetStatus("配置文件已在别处修改；保存将覆盖那些修改，点击还原可载入文件中的内容", StatusKind::kError);
  Recheck();
}

bool WindowState::ResolveClose(CloseChoice choice) {
  switch (choice) {
    case CloseChoice::kSave:
      Save();
      // Save returns nothing, so dirty_ tells whether the write went through.
      return !dirty_;
    case CloseChoice::kDiscard:
      // The next opening loads the file again; nothing of these edits is kept.
      dirty_ = false;
      return true;
    case CloseChoice::kCancel:
      return false;
  }
  return false;
}

// Checks the stored values straight from c, without the detour through drafts that Recheck takes,
// and adds to what c.Validate() finds. An empty or repeated id, or an unknown trigger, ends the
// check of that rule.
std::vector<std::string> WindowState::ValidateConfig(const config::Config& c) const {
  std::vector<std::string> problems = c.Validate();
  std::vector<std::string> seen;
  for (size_t i = 0; i < c.rules.size(); ++i) {
    const config::Rule& r = c.rules[i];
    if (r.id.empty()) {
      problems.push_back(base::Format("第 %d 条规则：ID 不能为空", {i + 1}));
      continue;
    }
    if (std::find(seen.begin(), seen.end(), r.id) != seen.end()) {
      problems.push_back(base::Format("规则 %q：ID 重复", {r.id}));
      continue;
    }
    seen.push_back(r.id);
    if (!opts_.kinds.triggers->Known(r.trigger.type)) {
      problems.push_back(base::Format("规则 %q：未知触发器 %q", {r.id, r.trigger.type}));
      continue;
    }
    if (auto t = opts_.kinds.triggers->New(r.trigger.type, r.trigger.params); !t.ok()) {
      problems.push_back(base::Format("规则 %q：触发器参数：%v", {r.id, t.error()}));
    }
    if (r.actions.empty()) {
      problems.push_back(base::Format("规则 %q：至少需要一个动作", {r.id}));
    }
    for (const config::ActionConfig& a : r.actions) {
      auto made = opts_.kinds.actions->New(a.type);
      if (!made.ok()) {
        problems.push_back(base::Format("规则 %q：动作：%v", {r.id, made.error()}));
        continue;
      }
      if (base::Status st = (*made)->Validate(a.params); !st.ok()) {
        problems.push_back(base::Format("规则 %q：%v", {r.id, st.error()}));
      }
    }
  }
  return problems;
}

}  // namespace vantrel::settings
