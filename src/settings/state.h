// The settings window's working state and commands: a private copy of the configuration, the draft of
// the selected rule, the global settings as the controls show them, the dirty flag and the status line.
// Nothing reaches the file or the running rules until save. Owned by the settings window; every method
// runs on the GUI thread, and so do the callbacks in Options.
//
// Unsaved edits are never dropped without a word: closing while dirty asks first, and a change of the
// file from outside either refreshes a clean window or is reported before a save could overwrite it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/log.h"
#include "config/config.h"
#include "settings/draft.h"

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
  std::function<LoadOutcome()> Load;
  std::function<base::Status(const config::Config&)> Save;
  std::function<bool()> AutoStart;                 // may be empty
  std::function<base::Status(bool)> SetAutoStart;  // may be empty
  std::function<void()> OpenConfigDir;             // may be empty
  std::string Version;
  std::shared_ptr<base::Logger> Logger;                // null: the default logger
  std::function<void(const config::Config&)> OnSaved;  // may be empty
};

enum class StatusKind { kNeutral = 0, kSuccess = 1, kError = 2 };

// Theme and OSD position labels of the general page, in select order.
std::vector<std::string> themeLabels();
std::vector<std::string> osdPositionLabels();
std::string themeLabelOf(const std::string& stored);
std::string themeValueOf(const std::string& label);
std::string osdPositionLabelOf(const std::string& stored);
std::string osdPositionValueOf(const std::string& label);

// The user's answer when the window is closed with unsaved changes.
enum class CloseChoice { kSave, kDiscard, kCancel };

class WindowState {
 public:
  explicit WindowState(Options opts);

  // Resets everything from a fresh Load.
  void reload();

  // Makes the rule with that id the selected one (after committing the current draft).
  void selectRule(const std::string& id);
  base::Status commitDraft();
  void addRule();
  void duplicateRule();
  void deleteRule();
  // Moves the selected rule one place up (delta -1) or down (+1) in the list.
  void moveRule(int delta);
  // Drops every unsaved change by loading the file again.
  void revert();
  void save();
  // Called after the start-at-login switch has flipped autoStart.
  void toggleAutoStart();
  // Every editing control calls this when its value changes.
  void markDirty();

  // A configuration was applied by the runtime (the file changed, the tray switched the engine, or
  // our own save came back through the watcher).
  void configApplied(const config::Config& applied);

  // The file holds text the program cannot use (`text` says where and why): saving waits until a
  // readable version has been applied, so that the user's text is never overwritten from here.
  void configProblem(const std::string& text);

  // Whether closing needs the user's answer first, and acting on it. Returns true when the window may
  // close.
  bool closeNeedsQuestion() const { return dirty_; }
  bool resolveClose(CloseChoice choice);

  std::string nextRuleID() const;
  int ruleIndex(const std::string& id) const;
  std::vector<std::string> validateConfig(const config::Config& cfg) const;

  // Whether the save command is offered (false until a load has given a configuration).
  bool canSave() const { return can_save_; }

  // State the layout binds to.
  config::Config cfg;
  int page = 0;
  std::string sel;
  std::optional<ruleDraft> draft;
  bool autoStart = false;
  std::string themeChoice = "跟随系统";
  std::string osdPosition = "底部";
  double osdMargin = 0;
  bool dirty() const { return dirty_; }
  const std::string& status() const { return status_; }
  StatusKind statusKind() const { return status_kind_; }
  const Options& options() const { return opts_; }
  base::Logger& log() const;
  // Set when the scroll offset of the content should go back to the top (the layout clears it).
  bool scrollToTop = false;

 private:
  void setStatus(std::string text, StatusKind kind);
  void resetFrom(const config::Config& c);

  Options opts_;
  std::shared_ptr<base::Logger> log_;
  bool dirty_ = false;
  std::string status_;
  StatusKind status_kind_ = StatusKind::kNeutral;
  bool can_save_ = true;
  // The configuration as last loaded, saved or applied: tells our own save coming back apart from a
  // change made elsewhere.
  config::Config base_;
  // The file cannot be used (configProblem) and no readable version has been applied since.
  bool file_problem_ = false;
  // The file changed elsewhere while there were unsaved edits; the next save asks to be confirmed.
  bool external_change_ = false;
  // The first save after such a change only asked; the next one writes.
  bool confirm_overwrite_ = false;
};

}  // namespace vantrel::settings
