#include "update/install.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <utility>

#include "base/fs.h"
#include "update/signature.h"

namespace vantrel::update {
namespace {

constexpr std::string_view kStagingPrefix = "Vantrel-update-";
constexpr std::string_view kStagingSuffix = ".tmp";
constexpr int kStagingAttempts = 16;

std::string Str(std::int64_t n) { return std::to_string(n); }

std::string NewStagingName() {
  std::random_device rd;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%08x%08x", rd(), rd());
  return std::string(kStagingPrefix) + hex + std::string(kStagingSuffix);
}

std::filesystem::path FsPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace

std::string ReplacedPath(const std::string& exe) { return exe + ".old"; }

bool IsStagingName(std::string_view name) {
  return name.size() > kStagingPrefix.size() + kStagingSuffix.size() && name.starts_with(kStagingPrefix) &&
         name.ends_with(kStagingSuffix);
}

base::Result<std::string> Download(Fetcher& f, const Manifest& m,
                                   const std::function<void(std::int64_t, std::int64_t)>& progress,
                                   const std::atomic<bool>& stop) {
  std::string data;
  data.reserve(static_cast<std::size_t>(m.size));
  bool too_long = false;
  const base::Status got = f.Get(m.url, [&](std::string_view chunk, std::int64_t) {
    if (stop.load()) {
      return false;
    }
    if (static_cast<std::int64_t>(data.size() + chunk.size()) > m.size) {
      too_long = true;
      return false;
    }
    data.append(chunk);
    if (progress) {
      progress(static_cast<std::int64_t>(data.size()), m.size);
    }
    return true;
  });
  if (stop.load()) {
    return base::Error("download: canceled", &base::kCanceled);
  }
  if (too_long) {
    return base::Error("download: larger than the announced " + Str(m.size) + " bytes", &kRefused);
  }
  if (!got.ok()) {
    // A connection that breaks off mid-way is a fetch error; the size check below only sees a body that
    // the server ended early as complete.
    return base::Error::Wrap("download", got.error());
  }
  if (static_cast<std::int64_t>(data.size()) != m.size) {
    return base::Error("download: truncated at " + Str(static_cast<std::int64_t>(data.size())) + " of " +
                           Str(m.size) + " bytes",
                       &kRefused);
  }
  return data;
}

base::Result<StagedFile> StagedFile::Write(const std::string& dir, std::string_view data) {
  for (int attempt = 0;; ++attempt) {
    bool exists = false;
    auto file = ExclusiveFile::CreateNew(base::JoinPath(dir, NewStagingName()), &exists);
    if (!file.ok()) {
      if (exists && attempt + 1 < kStagingAttempts) {
        continue;
      }
      return base::Error::Wrap("stage", file.error());
    }
    StagedFile staged(std::move(*file), Sha512Hex(data));
    if (base::Status w = staged.file_.Write(data); !w.ok()) {
      return base::Error::Wrap("stage", w.error());
    }
    // On the disk before the rename, so that a power cut after it finds the content.
    if (base::Status s = staged.file_.Sync(); !s.ok()) {
      return base::Error::Wrap("stage", s.error());
    }
    return staged;
  }
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : file_(std::move(other.file_)),
      sha512_(std::move(other.sha512_)),
      moved_(std::exchange(other.moved_, true)) {}

StagedFile::~StagedFile() {
  if (!moved_) {
    (void)file_.Remove();
  }
}

base::Status StagedFile::MoveTo(const std::string& to) {
  if (base::Status s = file_.MoveTo(to); !s.ok()) {
    return base::Error::Wrap("stage", s.error());
  }
  // Read back after the move, through the handle that made it: whatever the file went through since it
  // was written, what now lies at `to` is what was verified, or it goes again. On Windows nothing else
  // could write to it; elsewhere this is the only guard.
  auto back = file_.ReadAll();
  if (!back.ok() || Sha512Hex(*back) != sha512_) {
    (void)file_.Remove();
    moved_ = true;
    return back.ok() ? base::Error("stage: the file changed after its check", &kRefused)
                     : base::Error::Wrap("stage", back.error());
  }
  moved_ = true;
  return {};
}

base::Status ReplaceExecutable(const std::string& exe, StagedFile& staged) {
  const std::string aside = ReplacedPath(exe);
  // A running program's file cannot be overwritten or deleted on Windows, but it can be renamed.
  if (base::Status s = base::Rename(exe, aside); !s.ok()) {
    return base::Error::Wrap("replace", s.error());
  }
  if (base::Status s = staged.MoveTo(exe); !s.ok()) {
    (void)base::Rename(aside, exe);
    return base::Error::Wrap("replace", s.error());
  }
  return {};
}

void RemoveLeftovers(const std::string& exe) {
  const std::string aside = ReplacedPath(exe);
  if (base::Exists(aside)) {
    (void)base::RemoveFile(aside);
  }
  std::error_code ec;
  for (std::filesystem::directory_iterator it(FsPath(base::DirName(exe)), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (IsStagingName(Utf8(it->path().filename()))) {
      (void)base::RemoveFile(Utf8(it->path()));
    }
  }
}

}  // namespace vantrel::update
