#include "config/storage.h"

#include <utility>

#include "base/fs.h"
#include "base/text.h"
#include "config/json.h"
#include "config/migrate.h"

namespace vantrel::config {

namespace {

using base::Error;

// The platform's per-user configuration folder: the roaming application-data folder on Windows.
base::Result<std::string> userConfigDir() {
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

LoadResult failed(Error e) { return LoadResult{std::nullopt, std::move(e)}; }

// Writes the defaults over `path` and returns them with the error that made them necessary, if any.
LoadResult writeDefaults(const std::string& path, std::optional<Error> carried) {
  Config defaults = Default();
  if (const auto saved = Save(path, defaults); !saved.ok()) {
    return failed(Error::Wrap("write default config", saved.error()));
  }
  return LoadResult{std::move(defaults), std::move(carried)};
}

// Moves an unusable file to "<path>.bak" (replacing the copy of an earlier recovery) and puts the
// defaults in its place. If the move fails the file stays as it is and nothing is written: overwriting
// it would destroy the only copy of what the user wrote. The caller then runs on defaults in memory.
LoadResult recover(const std::string& path, const base::ErrorKind& kind, const std::string& detail) {
  const auto moved = base::Rename(path, path + ".bak");
  if (!moved.ok() && !moved.error().Is(base::kNotExist)) {
    return failed(Error::Wrap(base::Format("back up unusable config (%s)", {detail}), moved.error()));
  }
  return writeDefaults(path, Error(std::string(kind.name) + ": " + detail, &kind));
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
  const auto roaming = userConfigDir();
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
    return failed(path.error());
  }
  return LoadFile(*path);
}

LoadResult LoadFile(const std::string& path) {
  const auto info = base::Stat(path);
  if (!info.ok()) {
    if (info.error().Is(base::kNotExist)) {
      return writeDefaults(path, std::nullopt);
    }
    return failed(Error::Wrap("stat config", info.error()));
  }
  if (info->size > kMaxConfigSize) {
    return recover(path, kErrConfigCorrupted,
                   base::Format("size %d exceeds %d", {info->size, kMaxConfigSize}));
  }

  const auto data = base::ReadFile(path, static_cast<std::size_t>(kMaxConfigSize));
  if (!data.ok()) {
    return failed(Error::Wrap("read config", data.error()));
  }
  if (static_cast<std::int64_t>(data->size()) > kMaxConfigSize) {  // it grew since the stat
    return recover(path, kErrConfigCorrupted,
                   base::Format("size %d exceeds %d", {data->size(), kMaxConfigSize}));
  }

  auto parsed = UnmarshalConfig(*data);
  if (!parsed.ok()) {
    return recover(path, kErrConfigCorrupted, parsed.error().message());
  }
  Config c = std::move(parsed).value();
  if (c.Version == kCurrentVersion) {
    c.Normalize();
    return LoadResult{std::move(c), std::nullopt};
  }

  auto upgraded = Upgrade(c);
  if (!upgraded.ok()) {
    return recover(path, kErrUnsupportedVersion, upgraded.error().message());
  }
  if (const auto saved = Save(path, *upgraded); !saved.ok()) {
    return failed(Error::Wrap("save migrated config", saved.error()));
  }
  upgraded->Normalize();
  return LoadResult{std::move(upgraded).value(), std::nullopt};
}

base::Status Save(const std::string& path, const Config& c) {
  // Encoding first: a configuration that cannot be written leaves no trace at all.
  VT_ASSIGN_OR_RETURN(const std::string data, MarshalConfig(c));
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

void Watch(const base::Context& ctx, const std::string& path, std::chrono::steady_clock::duration interval,
           const std::function<void()>& on_change) {
  using Clock = std::chrono::steady_clock;
  if (interval <= Clock::duration::zero()) {
    interval = std::chrono::milliseconds(1);
  }
  bool observed = false;
  base::FileInfo last;
  Clock::time_point next = Clock::now() + interval;
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (next > now && ctx.WaitFor(next - now)) {
      return;
    }
    if (ctx.Done()) {
      return;
    }
    if (const auto info = base::Stat(path); info.ok()) {
      if (!observed) {
        observed = true;
        last = *info;
      } else if (info->mtime_ns != last.mtime_ns || info->size != last.size) {
        last = *info;
        on_change();
      }
    }
    // Keep the phase of the ticks. Ticks missed while polling or in the callback collapse into one
    // that is due at once.
    next += interval;
    const Clock::time_point after = Clock::now();
    if (next <= after) {
      next += ((after - next) / interval) * interval;
    }
  }
}

base::GuardedThread StartWatch(base::Context ctx, std::string path,
                               std::chrono::steady_clock::duration interval,
                               std::function<void()> on_change) {
  return base::GuardedThread("config-watch",
                             [ctx = std::move(ctx), path = std::move(path), interval,
                              on_change = std::move(on_change)] { Watch(ctx, path, interval, on_change); });
}

}  // namespace vantrel::config
