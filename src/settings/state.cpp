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

std::vector<std::string> themeLabels() { return Labels(kThemes); }
std::vector<std::string> osdPositionLabels() { return Labels(kPositions); }
std::string themeLabelOf(const std::string& stored) { return LabelOf(kThemes, stored); }
std::string themeValueOf(const std::string& label) { return ValueOf(kThemes, label); }
std::string osdPositionLabelOf(const std::string& stored) { return LabelOf(kPositions, stored); }
std::string osdPositionValueOf(const std::string& label) { return ValueOf(kPositions, label); }

WindowState::WindowState(Options opts)
    : opts_(std::move(opts)), log_(opts_.Logger ? opts_.Logger : base::Logger::Default()) {
  activity.log = opts_.Activity;
}

base::Logger& WindowState::log() const { return *log_; }

void WindowState::setStatus(std::string text, StatusKind kind) {
  status_ = std::move(text);
  status_kind_ = kind;
}

void WindowState::reload() {
  LoadOutcome loaded = opts_.Load ? opts_.Load() : LoadOutcome{config::Default(), std::nullopt};
  // Without a configuration the defaults are shown, but saving them would replace the user's file,
  // which the loader deliberately left alone; saving waits until a load succeeds.
  can_save_ = loaded.config.has_value() && loaded.savable;
  file_problem_ = loaded.config.has_value() && !loaded.savable;
  resetFrom(loaded.config ? *loaded.config : config::Default());
  external_change_ = false;
  confirm_overwrite_ = false;
  if (file_problem_) {
    configProblem(loaded.error ? loaded.error->message() : std::string("配置文件有误"));
  } else if (loaded.error) {
    std::string text = "读取配置时发生错误（已使用默认配置）：" + loaded.error->message();
    if (!can_save_) {
      text += "（为保护原文件，暂不能保存）";
    }
    setStatus(std::move(text), StatusKind::kError);
  } else {
    setStatus("", StatusKind::kNeutral);
  }
  recheck();
}

void WindowState::resetFrom(const config::Config& c) {
  cfg = c;
  base_ = c;
  dirty_ = false;
  sel.clear();
  draft.reset();
  themeChoice = themeLabelOf(c.Global.Theme);
  osdPosition = osdPositionLabelOf(c.Global.OSD.Position);
  osdMargin = static_cast<double>(c.Global.OSD.Margin);
  page = 0;
  if (opts_.AutoStart) {
    autoStart = opts_.AutoStart();
  }
  if (!cfg.Rules.empty()) {
    selectRule(cfg.Rules.front().ID);
  }
  recheck();
}

int WindowState::ruleIndex(const std::string& id) const {
  for (size_t i = 0; i < cfg.Rules.size(); ++i) {
    if (cfg.Rules[i].ID == id) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::string WindowState::nextRuleID() const {
  for (int n = 1;; ++n) {
    std::string id = "rule-" + std::to_string(n);
    if (ruleIndex(id) < 0) {
      return id;
    }
  }
}

void WindowState::selectRule(const std::string& id) {
  if (draft && draft->ID != id) {
    if (base::Status st = commitDraft(); !st.ok()) {
      sel = draft->ID;
      setStatus("当前规则有错误，未切换：" + st.error().message(), StatusKind::kError);
      return;
    }
  }
  const int i = ruleIndex(id);
  if (i < 0) {
    sel.clear();
    draft.reset();
    return;
  }
  sel = id;
  draft = newRuleDraft(cfg.Rules[static_cast<size_t>(i)], opts_.Kinds);
  scrollToTop = true;
  recheck();
}

base::Status WindowState::commitDraft() {
  if (!draft) {
    return {};
  }
  const int i = ruleIndex(draft->ID);
  if (i < 0) {
    return {};
  }
  config::Rule& rule = cfg.Rules[static_cast<size_t>(i)];
  // A draft nobody edited leaves its rule exactly as stored.
  if (sameEdits(*draft, newRuleDraft(rule, opts_.Kinds))) {
    return {};
  }
  VT_ASSIGN_OR_RETURN(config::Rule built, draft->build());
  rule = std::move(built);
  return {};
}

void WindowState::markDirty() {
  dirty_ = true;
  if (status_kind_ != StatusKind::kError) {
    setStatus("有未保存的修改", StatusKind::kNeutral);
  }
  recheck();
}

void WindowState::addRule() {
  if (base::Status st = commitDraft(); !st.ok()) {
    setStatus("当前规则有错误，无法新建：" + st.error().message(), StatusKind::kError);
    return;
  }
  config::Rule r;
  r.ID = nextRuleID();
  r.Name = "新规则";
  r.Enabled = true;
  r.Notify = true;
  r.Priority = 100;
  r.CooldownMs = 500;
  r.Fullscreen = "ignore";
  r.Trigger.Type = "mouse_corner";
  r.Trigger.Params = opts_.Kinds.triggers->DefaultParams("mouse_corner");
  config::ActionConfig a;
  a.Type = "switch_virtual_desktop";
  a.Params = config::Nullable<config::Params>(config::Params{{"mode", "alternate"}}, true);
  r.Actions.push_back(std::move(a));
  r.Actions.present = true;
  cfg.Rules.push_back(r);
  cfg.Rules.present = true;
  page = 0;
  scrollToTop = true;
  sel = r.ID;
  draft = newRuleDraft(r, opts_.Kinds);
  dirty_ = true;
  setStatus("已新建规则，保存后生效", StatusKind::kNeutral);
  recheck();
}

void WindowState::duplicateRule() {
  if (!draft || ruleIndex(draft->ID) < 0) {
    return;
  }
  if (base::Status st = commitDraft(); !st.ok()) {
    setStatus("当前规则有错误，无法复制：" + st.error().message(), StatusKind::kError);
    return;
  }
  const size_t i = static_cast<size_t>(ruleIndex(draft->ID));
  config::Rule copy = cfg.Rules[i];
  copy.ID = nextRuleID();
  copy.Name += " 副本";
  cfg.Rules.insert(cfg.Rules.begin() + static_cast<std::ptrdiff_t>(i) + 1, copy);
  sel = copy.ID;
  draft = newRuleDraft(copy, opts_.Kinds);
  scrollToTop = true;
  dirty_ = true;
  setStatus("已复制规则，保存后生效", StatusKind::kNeutral);
  recheck();
}

void WindowState::deleteRule() {
  if (!draft) {
    return;
  }
  const int i = ruleIndex(draft->ID);
  if (i < 0) {
    return;
  }
  cfg.Rules.erase(cfg.Rules.begin() + i);
  dirty_ = true;
  sel.clear();
  draft.reset();
  if (!cfg.Rules.empty()) {
    const size_t next = std::min(static_cast<size_t>(i), cfg.Rules.size() - 1);
    selectRule(cfg.Rules[next].ID);
  }
  setStatus("已删除规则，保存后生效", StatusKind::kNeutral);
  recheck();
}

void WindowState::moveRule(int delta) {
  if (!draft) {
    return;
  }
  const int i = ruleIndex(draft->ID);
  const int j = i + delta;
  if (i < 0 || j < 0 || j >= static_cast<int>(cfg.Rules.size())) {
    return;
  }
  std::swap(cfg.Rules[static_cast<size_t>(i)], cfg.Rules[static_cast<size_t>(j)]);
  markDirty();
}

void WindowState::revert() {
  reload();
  if (status_kind_ != StatusKind::kError) {
    setStatus("已放弃未保存的修改", StatusKind::kNeutral);
  }
}

void WindowState::save() {
  if (!can_save_) {
    setStatus("保存失败：配置文件未能读取，为避免覆盖原文件暂不能保存；请修复文件后点击还原",
              StatusKind::kError);
    return;
  }
  // The controls may have changed the draft since the last check. A rule that cannot work is not
  // written: the status line shows saveBlocker for as long as it holds, so no status is set here.
  recheck();
  if (!blocker_.empty()) {
    return;
  }
  if (base::Status st = commitDraft(); !st.ok()) {
    setStatus("保存失败：" + st.error().message(), StatusKind::kError);
    return;
  }
  if (external_change_ && !confirm_overwrite_) {
    confirm_overwrite_ = true;
    setStatus("配置文件已在别处修改：再次点击保存将覆盖那些修改，点击还原则载入文件中的内容",
              StatusKind::kError);
    return;
  }
  cfg.Global.Theme = themeValueOf(themeChoice);
  cfg.Global.OSD.Position = osdPositionValueOf(osdPosition);
  if (std::isfinite(osdMargin)) {
    cfg.Global.OSD.Margin = std::llround(osdMargin);  // halves away from zero
  }
  if (base::Status st = opts_.Save ? opts_.Save(cfg) : base::Status(); !st.ok()) {
    setStatus("保存失败：" + st.error().message(), StatusKind::kError);
    log().Error("save config failed", {{"err", st.error()}});
    return;
  }
  dirty_ = false;
  base_ = cfg;
  external_change_ = false;
  confirm_overwrite_ = false;
  set_aside_text_.clear();  // the file now holds what the user chose
  backup_.clear();
  const std::vector<std::string> problems = validateConfig(cfg);
  if (!problems.empty()) {
    setStatus(base::Format("已保存；%d 条规则存在问题、暂不生效：%s", {problems.size(), problems.front()}),
              StatusKind::kError);
  } else {
    setStatus("已保存", StatusKind::kSuccess);
  }
  if (opts_.OnSaved) {
    // The runtime gets a copy of its own: later edits here never reach it.
    const config::Config saved = cfg;
    opts_.OnSaved(saved);
  }
  log().Info("config saved", {{"rules", cfg.Rules.size()}});
}

void WindowState::toggleAutoStart() {
  if (!opts_.SetAutoStart) {
    return;
  }
  if (base::Status st = opts_.SetAutoStart(autoStart); !st.ok()) {
    autoStart = !autoStart;
    setStatus("设置开机自启失败：" + st.error().message(), StatusKind::kError);
    return;
  }
  setStatus(autoStart ? "已启用开机自启" : "已关闭开机自启", StatusKind::kNeutral);
}

void WindowState::configProblem(const std::string& text) {
  file_problem_ = true;
  can_save_ = false;
  problem_text_ = text + "。请在配置文件中改正，改正前不能在此保存";
}

void WindowState::configSetAside(const std::string& text, const std::string& backup) {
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

void WindowState::openConfigFile() const {
  if (opts_.OpenPath && !opts_.ConfigPath.empty()) {
    opts_.OpenPath(opts_.ConfigPath);
  }
}

void WindowState::openBackup() const {
  if (opts_.OpenPath && !backup_.empty()) {
    opts_.OpenPath(backup_);
  }
}

void WindowState::triggersFailed(const std::map<std::string, base::Error>& failures) {
  start_failures_.clear();
  for (const auto& [id, err] : failures) {
    start_failures_.emplace(id, describeStartFailure(err));
  }
}

std::string WindowState::startFailureOf(const std::string& id) const {
  const auto it = start_failures_.find(id);
  return it != start_failures_.end() ? it->second : std::string();
}

const std::vector<RuleProblem>& WindowState::problemsOf(const std::string& id) const {
  static const std::vector<RuleProblem> kNone;
  const auto it = problems_.find(id);
  return it != problems_.end() ? it->second : kNone;
}

void WindowState::recheck() {
  problems_.clear();
  blocker_.clear();
  const int edited = draft ? ruleIndex(draft->ID) : -1;
  std::set<std::string> seen;
  std::size_t total = 0;
  for (size_t i = 0; i < cfg.Rules.size(); ++i) {
    const config::Rule& r = cfg.Rules[i];
    const bool is_draft = static_cast<int>(i) == edited;
    std::vector<RuleProblem> found = is_draft ? checkDraft(*draft) : checkRule(r, opts_.Kinds);
    if (r.ID.empty()) {
      found.insert(found.begin(), {"id", "规则 ID 不能为空", "规则 ID 不能为空"});
    } else if (!seen.insert(r.ID).second) {
      found.insert(found.begin(), {"id", "规则 ID 与前面的规则重复", "规则 ID 与前面的规则重复"});
    }
    if (found.empty()) {
      continue;
    }
    if (blocker_.empty()) {
      std::string name(base::TrimSpace(is_draft ? draft->Name : r.Name));
      blocker_ = base::Format("规则“%s”：%s", {name.empty() ? r.ID : name, found.front().summary});
    }
    total += found.size();
    std::vector<RuleProblem>& slot = problems_[r.ID];
    slot.insert(slot.end(), found.begin(), found.end());
  }
  if (total > 1) {
    blocker_ += base::Format("（共 %d 处问题）", {total});
  }
}

void WindowState::configApplied(const config::Config& applied) {
  if (file_problem_) {
    // A readable version came: the file and the window agree again.
    file_problem_ = false;
    can_save_ = true;
    setStatus("", StatusKind::kNeutral);
  }
  if (applied == base_) {
    return;  // what we loaded or saved ourselves
  }
  base_ = applied;
  // The file has moved on: what the start set aside is no news any more, and "已保存" is not about it.
  set_aside_text_.clear();
  backup_.clear();
  if (status_kind_ == StatusKind::kSuccess) {
    setStatus("", StatusKind::kNeutral);
  }
  if (!dirty_) {
    // Nothing to lose: show the file as it is now, on the same rule and page.
    const std::string keep = sel;
    const int keep_page = page;
    resetFrom(applied);
    can_save_ = true;
    external_change_ = false;
    confirm_overwrite_ = false;
    page = keep_page;
    if (!keep.empty() && ruleIndex(keep) >= 0) {
      selectRule(keep);
    }
    return;
  }
  external_change_ = true;
  confirm_overwrite_ = false;
  setStatus("配置文件已在别处修改；保存将覆盖那些修改，点击还原可载入文件中的内容", StatusKind::kError);
  recheck();
}

bool WindowState::resolveClose(CloseChoice choice) {
  switch (choice) {
    case CloseChoice::kSave:
      save();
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

std::vector<std::string> WindowState::validateConfig(const config::Config& c) const {
  std::vector<std::string> problems = c.Validate();
  std::vector<std::string> seen;
  for (size_t i = 0; i < c.Rules.size(); ++i) {
    const config::Rule& r = c.Rules[i];
    if (r.ID.empty()) {
      problems.push_back(base::Format("第 %d 条规则：ID 不能为空", {i + 1}));
      continue;
    }
    if (std::find(seen.begin(), seen.end(), r.ID) != seen.end()) {
      problems.push_back(base::Format("规则 %q：ID 重复", {r.ID}));
      continue;
    }
    seen.push_back(r.ID);
    if (!opts_.Kinds.triggers->Known(r.Trigger.Type)) {
      problems.push_back(base::Format("规则 %q：未知触发器 %q", {r.ID, r.Trigger.Type}));
      continue;
    }
    if (auto t = opts_.Kinds.triggers->New(r.Trigger.Type, r.Trigger.Params); !t.ok()) {
      problems.push_back(base::Format("规则 %q：触发器参数：%v", {r.ID, t.error()}));
    }
    if (r.Actions.empty()) {
      problems.push_back(base::Format("规则 %q：至少需要一个动作", {r.ID}));
    }
    for (const config::ActionConfig& a : r.Actions) {
      auto made = opts_.Kinds.actions->New(a.Type);
      if (!made.ok()) {
        problems.push_back(base::Format("规则 %q：动作：%v", {r.ID, made.error()}));
        continue;
      }
      if (base::Status st = (*made)->Validate(a.Params); !st.ok()) {
        problems.push_back(base::Format("规则 %q：%v", {r.ID, st.error()}));
      }
    }
  }
  return problems;
}

}  // namespace vantrel::settings
