#include "config/storage.h"

#include <thread>
#include <utility>

#include "base/dir_changes.h"
#include "base/fs.h"
#include "base/text.h"
#include "config/json.h"
#include "config/migrate.h"

namespace vantrel::config {

namespace {

using base::Error;

// The platform's per-user configuration folder: the roaming application-data folder on Windows.
base::Result<std::string> UserConfigDir() {
#ifdef _WIN32
  const auto appdata = base::Getenv("APPDATA");
  if (!appdata || appdata->empty()) {
    return Error("%AppData% is not defined");
  }
  return *appdata;
#else
  if (const auto xdg = base::Getenv("XDG_CONFIG_HOME"); xdg && !xdg->empty()) {
    if ((*xdg)[0] != '/') {
      return Error("path in $XDG_CONFIG_HOME is relative");
    }
    return *xdg;
  }
  const auto home = base::Getenv("HOME");
  if (!home || home->empty()) {
    return Error("neither $XDG_CONFIG_HOME nor $HOME are defined");
  }
  return base::JoinPath(*home, ".config");
#endif
}

LoadResult Failed(Error e) { return LoadResult{std::nullopt, std::move(e)}; }

// Writes encoded configuration text atomically (Save without the encoding).
base::Status SaveText(const std::string& path, const std::string& data);

// The fewest bytes one rule takes in the file: an empty rule.
std::size_t MinRuleBytes() {
  static const std::size_t bytes = [] {
    Config none;
    Config one;
    one.rules.emplace_back();
    return MarshalConfig(one)->size() - MarshalConfig(none)->size();
  }();
  return bytes;
}

// Writes the defaults over `path` and returns them with the error that made them necessary, if any.
LoadResult WriteDefaults(const std::string& path, std::optional<Error> carried) {
  Config defaults = Default();
  if (const auto saved = Save(path, defaults); !saved.ok()) {
    return Failed(Error::Wrap("write default config", saved.error()));
  }
  return LoadResult{std::move(defaults), std::move(carried)};
}

// The name of the n-th newest set-aside file: "<path>.bak", then "<path>.bak.1" and up.
std::string BackupName(const std::string& path, int n) {
  return n == 0 ? path + ".bak" : base::Format("%s.bak.%d", {path, n});
}

// Makes room for a new "<path>.bak": each kept backup moves one name on and the oldest is dropped.
// Fails, leaving "<path>.bak" in place, when one of them cannot move: no backup is ever overwritten
// but the oldest.
base::Status ShiftBackups(const std::string& path) {
  for (int n = kBackupsKept - 1; n >= 1; --n) {
    base::Status moved = base::Rename(BackupName(path, n - 1), BackupName(path, n));
    if (!moved.ok() && !moved.error().Is(base::kNotExist)) {
      return moved;
    }
  }
  if (base::Exists(BackupName(path, 0))) {
    return Error("the newest backup is still in place");
  }
  return {};
}

// What to do with a file that cannot be used: with kLeave nothing; with kSetAside move it to
// "<path>.bak" (the earlier backups moving on) and put the defaults in its place. If the move fails the
// file stays as it is and nothing is written: overwriting it would destroy the only copy of what the
// user wrote. The caller then runs on defaults in memory.
LoadResult Unusable(const std::string& path, OnUnusable mode, const base::ErrorKind& kind,
                    const std::string& detail, ReadProblem problem) {
  if (mode == OnUnusable::kLeave) {
    LoadResult left =
        Failed(Error(std::string(kErrConfigUnusable.name) + ": " + detail, &kErrConfigUnusable));
    left.problem = std::move(problem);
    return left;
  }
  const std::string backup = BackupName(path, 0);
  base::Status moved = ShiftBackups(path);
  if (moved.ok()) {
    moved = base::Rename(path, backup);
  }
  if (!moved.ok() && !moved.error().Is(base::kNotExist)) {
    LoadResult kept =
        Failed(Error::Wrap(base::Format("back up unusable config (%s)", {detail}), moved.error()));
    kept.problem = std::move(problem);
    return kept;
  }
  LoadResult recovered = WriteDefaults(path, Error(std::string(kind.name) + ": " + detail, &kind));
  recovered.problem = std::move(problem);
  if (moved.ok()) {
    recovered.backup = backup;
  }
  return recovered;
}

ReadProblem TooLarge(std::int64_t size) {
  ReadProblem p;
  p.what = ReadProblem::What::kTooLarge;
  p.size = size;
  return p;
}

ReadProblem BadVersion() {
  ReadProblem p;
  p.what = ReadProblem::What::kVersion;
  return p;
}

}  // namespace

base::Result<std::string> AppDataDir() {
  if (const auto exe = base::ExecutablePath(); exe.ok()) {
    std::string dir = base::DirName(*exe);
    if (base::Exists(base::JoinPath(dir, kConfigFileName))) {
      return dir;
    }
  }
  if (const auto local = base::Getenv("LOCALAPPDATA"); local && !local->empty()) {
    return base::JoinPath(*local, kAppFolderName);
  }
  const auto roaming = UserConfigDir();
  if (!roaming.ok()) {
    return Error::Wrap("resolve user config dir", roaming.error());
  }
  return base::JoinPath(*roaming, kAppFolderName);
}

base::Result<std::string> Path() {
  VT_ASSIGN_OR_RETURN(const std::string dir, AppDataDir());
  return base::JoinPath(dir, kConfigFileName);
}

LoadResult Load() {
  auto path = Path();
  if (!path.ok()) {
    return Failed(path.error());
  }
  return LoadFile(*path);
}

LoadResult LoadFile(const std::string& path, std::chrono::milliseconds settle, OnUnusable mode) {
  const auto info = base::Stat(path);
  if (!info.ok()) {
    if (info.error().Is(base::kNotExist)) {
      return WriteDefaults(path, std::nullopt);
    }
    return Failed(Error::Wrap("stat config", info.error()));
  }
  if (info->size > kMaxConfigSize) {
    return Unusable(path, mode, kErrConfigCorrupted,
                    base::Format("size %d exceeds %d", {info->size, kMaxConfigSize}), TooLarge(info->size));
  }

  auto data = base::ReadFile(path, static_cast<std::size_t>(kMaxConfigSize));
  if (!data.ok()) {
    return Failed(Error::Wrap("read config", data.error()));
  }
  if (static_cast<std::int64_t>(data->size()) > kMaxConfigSize) {  // it grew since the stat
    return Unusable(path, mode, kErrConfigCorrupted,
                    base::Format("size %d exceeds %d", {data->size(), kMaxConfigSize}),
                    TooLarge(static_cast<std::int64_t>(data->size())));
  }

  ReadProblem problem;
  auto parsed = UnmarshalConfig(*data, &problem);
  // An editor that writes in place (truncate, then write) shows a poll its file half-written; that file
  // is unfinished, not broken. Only a file that stays the same for `settle` (the same bytes, and no
  // write in between: size and time unchanged) is set aside; one that changed meanwhile is read again.
  base::FileInfo seen = *info;
  for (int round = 0; !parsed.ok() && settle > std::chrono::milliseconds::zero() && round < kMaxSettleRounds;
       ++round) {
    std::this_thread::sleep_for(settle);
    const auto before = base::Stat(path);
    auto again = base::ReadFile(path, static_cast<std::size_t>(kMaxConfigSize));
    const auto after = base::Stat(path);
    if (!before.ok() || !again.ok() || !after.ok()) {
      return Failed(Error::Wrap("read config", !again.ok()    ? again.error()
                                               : !before.ok() ? before.error()
                                                              : after.error()));
    }
    const bool same_file = before->size == seen.size && before->mtime_ns == seen.mtime_ns &&
                           after->size == seen.size && after->mtime_ns == seen.mtime_ns;
    if (same_file && *again == *data) {
      break;
    }
    if (static_cast<std::int64_t>(again->size()) > kMaxConfigSize) {
      return Unusable(path, mode, kErrConfigCorrupted,
                      base::Format("size %d exceeds %d", {again->size(), kMaxConfigSize}),
                      TooLarge(static_cast<std::int64_t>(again->size())));
    }
    seen = *after;
    data = std::move(again);
    problem = ReadProblem{};
    parsed = UnmarshalConfig(*data, &problem);
  }
  if (!parsed.ok()) {
    return Unusable(path, mode, kErrConfigCorrupted, parsed.error().message(), std::move(problem));
  }
  Config c = std::move(parsed).value();
  if (c.version == kCurrentVersion) {
    c.Normalize();
    return LoadResult{std::move(c), std::nullopt};
  }

  // An upgrade writes every member of every rule, so a file of many small rules may grow past the size
  // limit, and would then be set aside at the next start. Refused now, and before the work when the
  // rule count alone tells.
  const auto too_large = [&](std::size_t size) {
    return Unusable(path, mode, kErrUnsupportedVersion,
                    base::Format("size %d after upgrade exceeds %d", {size, kMaxConfigSize}),
                    TooLarge(static_cast<std::int64_t>(size)));
  };
  if (const std::size_t least = c.rules.size() * MinRuleBytes();
      least > static_cast<std::size_t>(kMaxConfigSize)) {
    return too_large(least);
  }
  auto upgraded = Upgrade(c);
  if (!upgraded.ok()) {
    return Unusable(path, mode, kErrUnsupportedVersion, upgraded.error().message(), BadVersion());
  }
  auto text = MarshalConfig(*upgraded);
  if (text.ok() && text->size() > static_cast<std::size_t>(kMaxConfigSize)) {
    return too_large(text->size());
  }
  if (const auto saved = text.ok() ? SaveText(path, *text) : base::Status(text.error()); !saved.ok()) {
    return Failed(Error::Wrap("save migrated config", saved.error()));
  }
  upgraded->Normalize();
  return LoadResult{std::move(upgraded).value(), std::nullopt};
}

base::Status Save(const std::string& path, const Config& c) {
  // Encoding first: a configuration that cannot be written leaves no trace at all.
  VT_ASSIGN_OR_RETURN(const std::string data, MarshalConfig(c));
  return SaveText(path, data);
}

namespace {

base::Status SaveText(const std::string& path, const std::string& data) {
  const std::string dir = base::DirName(path);
  VT_TRY(base::MkdirAll(dir));

  auto tmp = base::CreateTempFile(dir, "config-*.tmp");
  if (!tmp.ok()) {
    return Error::Wrap("create temp", tmp.error());
  }
  base::File& file = *tmp;
  // Closed and removed on every way out but success (closed first: Windows removes no open file).
  // After the rename the name may already belong to another writer's new temporary file, so it is not
  // touched then.
  struct RemoveUnlessRenamed {
    base::File& file;
    const std::string name;
    bool renamed = false;
    ~RemoveUnlessRenamed() {
      if (!renamed) {
        (void)file.Close();
        (void)base::RemoveFile(name);
      }
    }
  } cleanup{file, file.path()};

  // The content reaches the disk before the rename, so that a power cut leaves the old or the new
  // file, never an empty one; a failed close (a write the system deferred) stops the rename too.
  if (auto written = file.Write(data); !written.ok()) {
    return Error::Wrap("write temp", written.error());
  }
  if (auto synced = file.Sync(); !synced.ok()) {
    return Error::Wrap("write temp", synced.error());
  }
  if (auto closed = file.Close(); !closed.ok()) {
    return Error::Wrap("close temp", closed.error());
  }
  if (const auto replaced = base::Rename(cleanup.name, path); !replaced.ok()) {
    return Error::Wrap("replace config", replaced.error());
  }
  cleanup.renamed = true;
  // Best effort: the rename itself survives a power cut once the folder is on disk.
  (void)base::SyncDir(dir);
  return {};
}

}  // namespace

WatchTicker IntervalTicker(std::chrono::steady_clock::duration interval) {
  using Clock = std::chrono::steady_clock;
  if (interval <= Clock::duration::zero()) {
    interval = std::chrono::milliseconds(1);
  }
  return [interval, next = Clock::now() + interval, first = true](const base::Context& ctx) mutable {
    if (!first) {
      // Keep the phase of the ticks. Ticks missed while polling or in the callback collapse into one
      // that is due at once.
      next += interval;
      const Clock::time_point after = Clock::now();
      if (next <= after) {
        next += ((after - next) / interval) * interval;
      }
    }
    first = false;
    const Clock::time_point now = Clock::now();
    if (next > now && ctx.WaitFor(next - now)) {
      return false;
    }
    return !ctx.Done();
  };
}

WatchTicker FolderTicker(std::string dir, std::chrono::steady_clock::duration poll,
                         std::chrono::steady_clock::duration safety) {
  struct State {
    std::optional<base::DirChanges> changes;
    bool broke = false;  // the last watch ended: wait one poll before the next, or a watch that keeps
                         // breaking at once would keep the thread busy
    WatchTicker fallback;
  };
  auto state = std::make_shared<State>();
  state->fallback = IntervalTicker(poll);
  return [dir = std::move(dir), safety, state](const base::Context& ctx) {
    if (!state->changes) {
      if (!std::exchange(state->broke, false)) {
        if (auto watch = base::DirChanges::Watch(dir); watch.ok()) {
          state->changes = std::move(watch).value();
          return !ctx.Done();  // what changed before the watch began was not told
        }
      }
      return state->fallback(ctx);
    }
    switch (state->changes->Wait(ctx, safety)) {
      case base::DirChanges::Woke::kDone:
        return false;
      case base::DirChanges::Woke::kBroken:
        state->changes.reset();
        state->broke = true;
        return true;
      case base::DirChanges::Woke::kChanged:
      case base::DirChanges::Woke::kTimeout:
        break;
    }
    return true;
  };
}

void Watch(const base::Context& ctx, const std::string& path, const WatchTicker& ticker,
           const std::function<void()>& on_change, WatchStart start) {
  // The state at the start is the first observation, so that a change made between the caller's Load
  // and the first tick is reported at that tick instead of being taken as the starting state.
  if (!start) {
    if (const auto info = base::Stat(path); info.ok()) {
      start = *info;
    }
  }
  bool observed = start.has_value();
  base::FileInfo last = start.value_or(base::FileInfo{});
  while (ticker(ctx)) {
    if (const auto info = base::Stat(path); info.ok()) {
      if (!observed) {
        observed = true;
        last = *info;
      } else if (info->mtime_ns != last.mtime_ns || info->size != last.size) {
        last = *info;
        on_change();
      }
    }
  }
}

void Watch(const base::Context& ctx, const std::string& path, std::chrono::steady_clock::duration interval,
           const std::function<void()>& on_change, WatchStart start) {
  Watch(ctx, path, FolderTicker(base::DirName(path), interval), on_change, start);
}

base::GuardedThread StartWatch(base::Context ctx, std::string path,
                               std::chrono::steady_clock::duration interval, std::function<void()> on_change,
                               WatchStart start) {
  return base::GuardedThread("config-watch", [ctx = std::move(ctx), path = std::move(path), interval,
                                              on_change = std::move(on_change),
                                              start] { Watch(ctx, path, interval, on_change, start); });
}

}  // namespace vantrel::config
