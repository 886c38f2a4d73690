#include "update/updater.h"

#include <utility>

#include "base/fs.h"
#include "update/install.h"
#include "update/release.h"

namespace vantrel::update {
namespace {

// A manifest is a few hundred bytes; anything near this is not one.
constexpr std::size_t kManifestLimit = std::size_t{64} * 1024;

// What a check found, handed from the background task to the GUI thread.
struct CheckOutcome {
  enum class Kind { kFetchFailed, kRejected, kUpToDate, kNewer } kind = Kind::kFetchFailed;
  base::Error error{""};
  Manifest manifest;
};

CheckOutcome RunCheck(Fetcher& f, const UpdaterSettings& s) {
  CheckOutcome out;
  auto body = GetSmall(f, s.feed_url, kManifestLimit);
  if (!body.ok()) {
    out.error = body.error();
    return out;
  }
  auto m = ParseManifest(*body);
  if (!m.ok()) {
    out.kind = CheckOutcome::Kind::kRejected;
    out.error = m.error();
    return out;
  }
  if (base::Status u = CheckDownloadURL(s.feed_url, m->url); !u.ok()) {
    out.kind = CheckOutcome::Kind::kRejected;
    out.error = u.error();
    return out;
  }
  // A version that the release key did not sign is never offered (the file is checked again after the
  // download, against the same signature).
  if (base::Status v = VerifyManifest(*m, s.public_key); !v.ok()) {
    out.kind = CheckOutcome::Kind::kRejected;
    out.error = v.error();
    return out;
  }
  auto cmp = CompareVersions(m->version, s.current_version);
  if (!cmp.ok()) {
    // Our own version does not compare (a development build): never offer to replace it.
    out.kind = CheckOutcome::Kind::kRejected;
    out.error = cmp.error();
    return out;
  }
  out.kind = *cmp > 0 ? CheckOutcome::Kind::kNewer : CheckOutcome::Kind::kUpToDate;
  out.manifest = std::move(*m);
  return out;
}

}  // namespace

Updater::Updater(UpdaterSettings settings, Fetcher& fetcher, UpdaterHost& host)
    : settings_(std::move(settings)), fetcher_(fetcher), host_(host) {}

Updater::~Updater() { stop_->store(true); }

bool Updater::Busy() const {
  return status_.phase == Phase::kChecking || status_.phase == Phase::kDownloading ||
         status_.phase == Phase::kRestarting;
}

void Updater::Changed() { host_.Redraw(); }

void Updater::Fail(std::string message, const base::Error& cause) {
  status_.phase = Phase::kFailed;
  status_.message = std::move(message);
  status_.detail = cause.message();
  if (interactive_) {
    host_.ShowWindow();
  }
  Changed();
}

void Updater::Check(bool interactive) {
  if (Busy() || (!interactive && status_.phase == Phase::kAvailable)) {
    if (interactive) {
      // An automatic check under way now answers in the window too.
      interactive_ = true;
      host_.ShowWindow();
    }
    return;
  }
  interactive_ = interactive;
  status_ = UpdateStatus{Phase::kChecking};
  const std::uint64_t run = ++run_;
  host_.log().Info("update check started", {{"interactive", interactive}});
  if (interactive) {
    host_.ShowWindow();
  }
  Changed();
  host_.Background([this, run, s = settings_] {
    CheckOutcome out = RunCheck(fetcher_, s);
    host_.Post([this, run, out = std::move(out)]() mutable {
      if (run != run_ || status_.phase != Phase::kChecking) {
        return;
      }
      base::Logger& log = host_.log();
      switch (out.kind) {
        case CheckOutcome::Kind::kFetchFailed:
          if (!interactive_) {
            // Offline now and then is normal for a laptop: the automatic check says nothing to the
            // user and the record is no warning.
            log.Info("update check failed", {{"err", out.error}, {"interactive", false}});
            status_ = {};
            return;
          }
          log.Warn("update check failed", {{"err", out.error}});
          return Fail("无法获取更新信息，请检查网络后再试。", out.error);
        case CheckOutcome::Kind::kRejected:
          log.Warn("update manifest rejected", {{"err", out.error}});
          if (!interactive_) {
            status_ = {};
            return;
          }
          return Fail("更新服务器提供的版本信息无效，已忽略。", out.error);
        case CheckOutcome::Kind::kUpToDate:
          log.Info("no update available",
                   {{"version", settings_.current_version}, {"latest", out.manifest.version}});
          status_ = interactive_ ? UpdateStatus{Phase::kUpToDate, out.manifest.version} : UpdateStatus{};
          return Changed();
        case CheckOutcome::Kind::kNewer:
          log.Info("update available",
                   {{"version", settings_.current_version}, {"latest", out.manifest.version}});
          offer_ = std::move(out.manifest);
          status_ = UpdateStatus{Phase::kAvailable, offer_.version, offer_.notes};
          host_.ShowWindow();
          return Changed();
      }
    });
  });
}

void Updater::Install() {
  if (status_.phase != Phase::kAvailable) {
    return;
  }
  // An install always answers in the window, whichever check found the release.
  interactive_ = true;
  dismissed_ = false;
  status_.phase = Phase::kDownloading;
  status_.done = 0;
  status_.total = offer_.size;
  const std::uint64_t run = ++run_;
  stop_ = std::make_shared<std::atomic<bool>>(false);
  host_.log().Info("update download started", {{"latest", offer_.version}, {"url", offer_.url}});
  Changed();
  host_.Background([this, run, m = offer_, s = settings_, stop = stop_] {
    auto progress = [this, run, last = std::int64_t{-1}](std::int64_t done, std::int64_t total) mutable {
      // One post per whole per cent is smooth enough and keeps the GUI queue short.
      const std::int64_t pct = total > 0 ? done * 100 / total : 0;
      if (pct == last) {
        return;
      }
      last = pct;
      host_.Post([this, run, done] {
        if (run == run_ && status_.phase == Phase::kDownloading) {
          status_.done = done;
          Changed();
        }
      });
    };
    // Download, verify and swap in one go. The bytes are verified in memory, and only the verified
    // bytes are written to the disk, into a file that nobody else may change until it is in place.
    std::string step = "download";
    base::Status result;
    auto data = Download(fetcher_, m, progress, *stop);
    if (!data.ok()) {
      result = data.error();
    } else if (base::Status v = VerifyUpdate(*data, m, s.public_key, s.current_version); !v.ok()) {
      result = v;
    } else if (stop->load()) {
      result = base::Error("download: canceled", &base::kCanceled);
    } else {
      step = "install";
      auto staged = StagedFile::Write(base::DirName(s.exe_path), *data);
      if (!staged.ok()) {
        result = staged.error();
      } else if (base::Status r = ReplaceExecutable(s.exe_path, *staged); !r.ok()) {
        result = r;
      }
    }
    host_.Post([this, run, step, result] {
      if (run != run_ || status_.phase != Phase::kDownloading) {
        return;
      }
      base::Logger& log = host_.log();
      if (result.ok()) {
        log.Info("update installed", {{"version", offer_.version}});
        status_.phase = Phase::kRestarting;
        Changed();
        if (base::Status r = host_.Restart(settings_.exe_path); !r.ok()) {
          log.Error("update restart failed", {{"err", r.error()}});
          Fail("新版本已安装，但无法自动重新启动，请手动启动 Vantrel。", r.error());
        }
        return;
      }
      const base::Error& err = result.error();
      if (err.Is(base::kCanceled)) {
        log.Info("update download canceled");
        status_.phase = dismissed_ ? Phase::kIdle : Phase::kAvailable;
        return Changed();
      }
      if (err.Is(kRefused)) {
        log.Warn("update refused", {{"latest", offer_.version}, {"err", err}});
        return Fail("更新文件未通过校验（签名无效、文件不完整或版本不符），已拒绝安装，当前版本继续运行。",
                    err);
      }
      if (step == "install") {
        log.Error("update install failed", {{"err", err}});
        return Fail("无法替换程序文件，更新未安装，当前版本继续运行。", err);
      }
      log.Warn("update download failed", {{"err", err}});
      Fail("下载更新失败，请稍后再试。", err);
    });
  });
}

void Updater::Cancel() {
  if (status_.phase == Phase::kDownloading) {
    stop_->store(true);
  }
}

void Updater::Dismiss() {
  if (status_.phase == Phase::kDownloading) {
    dismissed_ = true;
    stop_->store(true);
    return;
  }
  // A check in progress finishes quietly; an offer declined comes again with the next check.
  interactive_ = false;
  if (status_.phase != Phase::kChecking && status_.phase != Phase::kRestarting) {
    status_ = {};
  }
}

}  // namespace vantrel::update
