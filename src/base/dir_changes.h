// Waiting for a change in one folder: an entry created, deleted, renamed, written or resized (inotify on
// Linux, a change notification on Windows). The waiter learns that something changed, not what: it
// looks for itself. Changes that come while nobody waits wake the next wait at once, so none is lost
// between two waits; several of them may wake it only once.
//
// Owned and used by one thread (the configuration watcher); a wait ends early when its context is done,
// whichever thread cancels it. Subfolders are not watched.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"

namespace vantrel::base {

class DirChanges {
 public:
  // Starts watching `dir`. Errors: "watch <dir>: <reason>" when the folder is missing or its file system
  // cannot tell of changes.
  static Result<DirChanges> Watch(const std::string& dir);

  DirChanges(DirChanges&&) noexcept;
  DirChanges& operator=(DirChanges&&) noexcept;
  ~DirChanges();

  enum class Woke {
    kChanged,  // something in the folder changed
    kTimeout,  // `timeout` passed without a change
    kDone,     // the context is done
    kBroken,   // the watch ended (the folder was removed, say); a new one has to be made
  };
  // Waits for the next change, at most `timeout`.
  Woke Wait(const Context& ctx, std::chrono::steady_clock::duration timeout);

  struct Impl;  // per system

 private:
  explicit DirChanges(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::base
