// The settings window's working state and commands: a private copy of the configuration, the draft of
// the selected rule, the global settings as the controls show them, the dirty flag and the status line.
// Nothing reaches the file or the running rules until save. Owned by the settings window; every method
// runs on the GUI thread, and so do the callbacks in Options.
//
// Unsaved edits are never dropped without a word: closing while dirty asks first, and a change of the
// file from outside either refreshes a clean window or is reported before a save could overwrite it.
//
// Nothing that cannot work is saved: every rule is checked after each edit and command (rule_check.h),
// and while one has a problem, save is refused and SaveBlocker says why.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/log.h"
#include "config/config.h"
#include "rule/activity.h"
#include "rule/kinds.h"
#include "settings/activity_page.h"
#include "settings/draft.h"
#include "settings/rule_check.h"
#include "trigger/hotkey.h"

namespace vantrel::settings {

// What a Load callback found: a configuration (possibly with an error beside it), or only an error.
// Not savable: the file holds text the program cannot use, and the configuration is the one in use;
// saving it would overwrite what the user wrote.
struct LoadOutcome {
  std::optional<config::Config> config;
  std::optional<base::Error> error;
  bool savable = true;
};

// The callbacks and facts the runtime supplies.
struct Options {
  std::function<LoadOutcome()> load;
  std::function<base::Status(const config::Config&)> save;
  std::function<bool()> auto_start;                  // may be empty
  std::function<base::Status(bool)> set_auto_start;  // may be empty
  std::function<void()> open_config_dir;             // may be empty
  // Opens a file with the program the shell gives it (the problem banner's buttons); may be empty.
  std::function<void(const std::string& path)> open_path;
  std::string config_path;  // the configuration file
  std::string version;
  std::shared_ptr<base::Logger> logger;                 // null: the default logger
  std::function<void(const config::Config&)> on_saved;  // may be empty
  rule::ActivityLog* activity = nullptr;                // what the activity page shows; may be null
  rule::Kinds kinds;  // the kinds the rules are edited and checked with; required
  // Tries whether the system would register a hotkey now (and releases it at once): the hotkey
  // recorder's check for a combination another program holds. May be empty (nothing is tried).
  std::function<base::Status(trigger::HotkeyCombo)> probe_hotkey;
};

// The pages of the sidebar's page switch.
inline constexpr int kRulesPage = 0;
inline constexpr int kGeneralPage = 1;
inline constexpr int kActivityPage = 2;

enum class StatusKind { kNeutral = 0, kSuccess = 1, kError = 2 };

// Theme and OSD position labels of the general page, in select order.
std::vector<std::string> ThemeLabels();
std::vector<std::string> OsdPositionLabels();
std::string ThemeLabelOf(const std::string& stored);
std::string ThemeValueOf(const std::string& label);
std::string OsdPositionLabelOf(const std::string& stored);
std::string OsdPositionValueOf(const std::string& label);

// The user's answer when the window is closed with unsaved changes.
enum class CloseChoice { kSave, kDiscard, kCancel };

class WindowState {
 public:
  explicit WindowState(Options opts);

  // Resets everything from a fresh Load.
  void Reload();

  // Makes the rule with that id the selected one (after committing the current draft).
  void SelectRule(const std::string& id);
  base::Status CommitDraft();
  void AddRule();
  void DuplicateRule();
  void DeleteRule();
  // Moves the selected rule one place up (delta -1) or down (+1) in the list.
  void MoveRule(int delta);
  // Drops every unsaved change by loading the file again.
  void Revert();
  void Save();
  // Called after the start-at-login switch has flipped auto_start.
  void ToggleAutoStart();
  // Every editing control calls this when its value changes.
  void MarkDirty();

  // A configuration was applied by the runtime (the file changed, the tray switched the engine, or
  // our own save came back through the watcher).
  void ConfigApplied(const config::Config& applied);

  // The file holds text the program cannot use (`text` says where and why): saving waits until a
  // readable version has been applied, so that the user's text is never overwritten from here.
  void ConfigProblem(const std::string& text);

  // The program's start found the file unusable, set it aside to `backup` and went on with the
  // defaults; `text` is what the user was told. Shown until a save or a change of the file from outside.
  void ConfigSetAside(const std::string& text, const std::string& backup);

  // The banner above the content while the file has a problem, with buttons that open the file and,
  // after a start that set it aside, the backup.
  struct Banner {
    std::string text;
    std::string backup;  // empty: no backup to offer
  };
  std::optional<Banner> banner() const;
  void OpenConfigFile() const;
  void OpenBackup() const;

  // The runtime's triggers that could not be made or started, by the ids of the rules that use them
  // (the whole set of one apply; it replaces the previous one).
  void TriggersFailed(const std::map<std::string, base::Error>& failures);
  // Why the trigger of rule `id` is not running, in the window's words; empty when nothing is known.
  std::string StartFailureOf(const std::string& id) const;

  // The problems of the rule with that id as last checked (the draft's for the selected rule).
  const std::vector<RuleProblem>& ProblemsOf(const std::string& id) const;
  // Why save is refused: "规则“音量加”：缺少按键" for the first rule in the list with a problem (and how many
  // there are in all when more than one); empty when every rule can work.
  const std::string& SaveBlocker() const { return blocker_; }

  // Whether closing needs the user's answer first, and acting on it. Returns true when the window may
  // close.
  bool CloseNeedsQuestion() const { return dirty_; }
  bool ResolveClose(CloseChoice choice);

  std::string NextRuleID() const;
  int RuleIndex(const std::string& id) const;
  std::vector<std::string> ValidateConfig(const config::Config& cfg) const;

  // Whether the save command is offered (false until a load has given a configuration).
  bool CanSave() const { return can_save_; }

  // State the layout binds to.
  config::Config cfg;
  int page = 0;
  std::string sel;
  std::optional<RuleDraft> draft;
  bool auto_start = false;
  std::string theme_choice = "跟随系统";
  std::string osd_position = "底部";
  double osd_margin = 0;
  bool dirty() const { return dirty_; }
  const std::string& status() const { return status_; }
  StatusKind status_kind() const { return status_kind_; }
  const Options& options() const { return opts_; }
  base::Logger& log() const;
  // Set when the scroll offset of the content should go back to the top (the layout clears it).
  bool scroll_to_top = false;
  // The activity page's copy of the log.
  ActivityView activity;
  // What the hotkey recorder found out about the combination it took last in rule `rule` (another
  // program holds it; a key the hotkey syntax has no name for). Shown while that rule's hotkey is still
  // `value`.
  struct HotkeyNote {
    std::string rule;
    std::string value;
    std::string text;
  };
  std::optional<HotkeyNote> hotkey_note;

 private:
  void SetStatus(std::string text, StatusKind kind);
  void ResetFrom(const config::Config& c);
  // Checks every rule again: problems_ and blocker_.
  void Recheck();

  Options opts_;
  std::shared_ptr<base::Logger> log_;
  bool dirty_ = false;
  std::string status_;
  StatusKind status_kind_ = StatusKind::kNeutral;
  bool can_save_ = true;
  // The configuration as last loaded, saved or applied: tells our own save coming back apart from a
  // change made elsewhere.
  config::Config base_;
  // The file cannot be used (ConfigProblem) and no readable version has been applied since.
  bool file_problem_ = false;
  // The file changed elsewhere while there were unsaved edits; the next save asks to be confirmed.
  bool external_change_ = false;
  // The first save after such a change only asked; the next one writes.
  bool confirm_overwrite_ = false;
  // The banner's text while file_problem_ holds.
  std::string problem_text_;
  // What the start said when it set the file aside, and where it put it; kept across reloads, since the
  // file itself no longer shows the problem.
  std::string set_aside_text_;
  std::string backup_;
  std::map<std::string, std::vector<RuleProblem>> problems_;
  std::string blocker_;
  std::map<std::string, std::string> start_failures_;
};

}  // namespace vantrel::settings
