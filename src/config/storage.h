// Where the program keeps its files (the data folder), reading "config.json" with its size limit,
// recovery and upgrade, writing it atomically, and watching it for changes. No locks and no state
// beyond one watcher's own; every function may run on any thread, concurrently with the others.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/fs.h"
#include "base/task.h"
#include "config/config.h"
#include "config/problem.h"

namespace vantrel::config {

// The two ways reading recovers. Test for them with Error::Is; they survive any wrapping.
// The file was too large or not a valid configuration; it was set aside and the defaults written.
inline constexpr base::ErrorKind kErrConfigCorrupted{"config corrupted, recovered from default"};
// The file's version could not be brought to the current one; set aside, defaults written.
inline constexpr base::ErrorKind kErrUnsupportedVersion{"unsupported config version, recovered from default"};
// Reading while the program runs (OnUnusable::kLeave): the file could not be used and was left as it is.
inline constexpr base::ErrorKind kErrConfigUnusable{"config unusable, left as it is"};

// What reading does with a file it cannot use (broken, too large, of an unknown version).
enum class OnUnusable : std::uint8_t {
  // At start: move it to "config.json.bak" (the older backups move on to "config.json.bak.1" and up,
  // kBackupsKept in all) and write the defaults in its place.
  kSetAside,
  // While running, where the user may be in the middle of an edit: leave it exactly as it is.
  kLeave,
};
// How many set-aside files are kept: "config.json.bak" and "config.json.bak.1" up to ".bak.4".
inline constexpr int kBackupsKept = 5;

inline constexpr std::string_view kConfigFileName = "config.json";
inline constexpr std::string_view kAppFolderName = "Vantrel";
// Larger files are set aside unread.
inline constexpr std::int64_t kMaxConfigSize = 1048576;

// The data folder: the executable's folder when it holds an entry "config.json" (portable mode), else
// "Vantrel" in LOCALAPPDATA when set and not empty, else "Vantrel" in the roaming folder (APPDATA; on
// other systems XDG_CONFIG_HOME or HOME/.config). Not created here.
// Error: "resolve user config dir: %w" when none applies.
base::Result<std::string> AppDataDir();
// AppDataDir() joined with "config.json".
base::Result<std::string> Path();

// What reading gives. Exactly one of three outcomes:
//  - config and no error: read (and, if old, upgraded and written back), or missing and the defaults
//    written;
//  - config holding the defaults and an error of kind kErrConfigCorrupted or kErrUnsupportedVersion:
//    the file was moved to `backup` ("config.json.bak") and the defaults written in its place;
//  - no config and an error: nothing usable; the file on disk is unchanged unless the message says so
//    ("write default config: ..." may follow a successful move to ".bak"). This includes an unusable
//    file that could not be moved aside (it stays where it is, untouched: "back up unusable config")
//    and, with OnUnusable::kLeave, every unusable file (kErrConfigUnusable).
// `problem` says what was wrong with an unusable file.
struct LoadResult {
  std::optional<Config> config;
  std::optional<base::Error> error;
  ReadProblem problem;
  std::string backup;

  bool ok() const { return config.has_value() && !error.has_value(); }
};

// Reads the configuration at Path().
LoadResult Load();
// How long content that does not decode must stay unchanged before it is taken as broken and set
// aside: an editor that writes in place is seen half-way by the watcher. Content that changes is read
// again, at most kMaxSettleRounds times.
inline constexpr std::chrono::milliseconds kSettleTime{200};
inline constexpr int kMaxSettleRounds = 50;

// Reads the configuration at `path`. A file that does not decode costs `settle` (zero: at once) before
// it is taken as unusable.
LoadResult LoadFile(const std::string& path, std::chrono::milliseconds settle = kSettleTime,
                    OnUnusable unusable = OnUnusable::kSetAside);

// Writes `c` to `path` through a new "config-<random>.tmp" in the same folder renamed over the file, so
// readers see the old or the new content, never a part. The temporary file is flushed to the disk and
// closed before the rename (which writes through), so a power cut leaves one of the two complete files.
// Creates missing folders. No temporary file is left behind on any way out. Errors: the folder's
// creation error as is, "create temp: %w", "write temp: %w" (writing or flushing), "close temp: %w",
// "replace config: %w", or an encoding error.
base::Status Save(const std::string& path, const Config& c);

// The file's state that a watch starts from: the one the caller saw when it read the file, so that a
// change made after that read is reported even when it comes before the watch's first poll. Empty: the
// watch takes the state at its own start.
using WatchStart = std::optional<base::FileInfo>;

// Blocks until `ctx` is done, looking at `path` whenever its folder tells of a change (or, where it
// cannot, every `interval`: see FolderTicker), and calls `on_change` on this thread after each change of
// the file's modification time or size against `start`. Without a start state the first successful stat
// only records the state; failed looks (file missing or being replaced) change nothing. Changes that come
// while `on_change` runs lead to one more look.
void Watch(const base::Context& ctx, const std::string& path, std::chrono::steady_clock::duration interval,
           const std::function<void()>& on_change, WatchStart start = std::nullopt);

// When Watch looks: blocks until the next look is due and returns true, or returns false once `ctx` is
// done. Called on the watcher's thread.
using WatchTicker = std::function<bool(const base::Context& ctx)>;
// Ticks every `interval`, keeping their phase; ticks missed while polling or in the callback collapse
// into one that is due at once.
WatchTicker IntervalTicker(std::chrono::steady_clock::duration interval);

// While the folder's change notifications work, a look this often as well, for file systems that take a
// watch and then stay silent (some network shares).
inline constexpr std::chrono::seconds kWatchSafetyLook{30};
// Ticks when something in folder `dir` changed: nothing wakes the watcher while the folder stays as it
// is, but the safety look every `safety`. A folder that cannot be watched (missing, or a file system
// without notifications) is looked at every `poll` instead, and watching it is tried again each time; so
// is one whose watch ended (the folder was removed). The first tick of each new watch comes at once, for
// the changes made before it began.
WatchTicker FolderTicker(std::string dir, std::chrono::steady_clock::duration poll,
                         std::chrono::steady_clock::duration safety = kWatchSafetyLook);

// Watch with looks timed by `ticker` (tests drive them by hand).
void Watch(const base::Context& ctx, const std::string& path, const WatchTicker& ticker,
           const std::function<void()>& on_change, WatchStart start = std::nullopt);

// Runs Watch on a guarded thread of its own (tag "config-watch"). Cancel `ctx` to stop it; the returned
// thread joins on destruction. `interval` is the look of a folder that cannot be watched.
base::GuardedThread StartWatch(base::Context ctx, std::string path,
                               std::chrono::steady_clock::duration interval, std::function<void()> on_change,
                               WatchStart start = std::nullopt);

}  // namespace vantrel::config
