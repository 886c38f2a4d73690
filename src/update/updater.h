// The update flow: check the feed, offer a newer release whose manifest the release key signed, download
// it, verify it against that manifest and the running version, put it in place of the program and
// restart. The decisions live here; everything the flow
// needs from its surroundings (background tasks, the GUI thread, its window, the restart) comes through
// UpdaterHost, so tests drive the whole flow with a fake host and a fake fetcher.
//
// Threads: every method runs on the GUI thread. The network and disk work runs on background tasks
// that touch nothing of the updater; their outcomes are posted back to the GUI thread. The updater must
// outlive the tasks it starts (the plugin that owns it lives until the process ends).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "base/log.h"
#include "update/fetcher.h"
#include "update/manifest.h"

namespace vantrel::update {

struct UpdaterSettings {
  std::string feed_url;         // the manifest's address
  std::string public_key;       // Base64 Ed25519 key that must have signed a release
  std::string current_version;  // of the running program
  std::string exe_path;         // the program file an update replaces
};

class UpdaterHost {
 public:
  virtual ~UpdaterHost() = default;
  // Runs `fn` on a background task (inside the task guard).
  virtual void Background(std::function<void()> fn) = 0;
  // Runs `fn` on the GUI thread later.
  virtual void Post(std::function<void()> fn) = 0;
  // Brings the updater's window forward, creating it if needed.
  virtual void ShowWindow() = 0;
  // What the window shows has changed.
  virtual void Redraw() = 0;
  // Starts the installed program in this one's place and lets this process end. Error: the new
  // program could not be started (this one keeps running).
  virtual base::Status Restart(const std::string& exe_path) = 0;
  virtual base::Logger& log() = 0;
};

enum class Phase {
  kIdle,         // nothing to show
  kChecking,     // reading the feed
  kUpToDate,     // the running version is the newest
  kAvailable,    // a newer release waits for the user's word
  kDownloading,  // the release is being fetched, verified and put in place
  kRestarting,   // installed; the new program is being started
  kFailed,       // the last step failed; `message` says what
};

// What the window shows.
struct UpdateStatus {
  Phase phase = Phase::kIdle;
  std::string latest;      // the feed's version (kAvailable and later)
  std::string notes;       // the feed's release notes
  std::int64_t done = 0;   // bytes downloaded
  std::int64_t total = 0;  // bytes announced
  std::string message;     // kFailed: the user's explanation (Chinese)
  std::string detail;      // kFailed: the technical cause (the error's text)
};

class Updater {
 public:
  Updater(UpdaterSettings settings, Fetcher& fetcher, UpdaterHost& host);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // Checks the feed. Interactive checks show the window with every outcome; automatic checks show it
  // only when a newer release is found, and are skipped while anything else is under way or on offer.
  void Check(bool interactive);
  // Downloads, verifies and installs the release on offer, then restarts. Only in kAvailable.
  void Install();
  // Stops a download in progress; the release stays on offer.
  void Cancel();
  // The window was closed: a download is stopped, an offer or an outcome is forgotten, a check in
  // progress ends without showing its outcome.
  void Dismiss();

  const UpdateStatus& status() const { return status_; }
  const UpdaterSettings& settings() const { return settings_; }
  // Checking, downloading or restarting.
  bool Busy() const;

 private:
  void Fail(std::string message, const base::Error& cause);
  void Changed();

  UpdaterSettings settings_;
  Fetcher& fetcher_;
  UpdaterHost& host_;
  UpdateStatus status_;
  Manifest offer_;
  bool interactive_ = false;
  bool dismissed_ = false;  // the window was closed during a download
  // Tells a background task's outcome from a stale one (a download canceled and started again).
  std::uint64_t run_ = 0;
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace vantrel::update
