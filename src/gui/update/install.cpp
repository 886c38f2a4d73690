#include "gui/update/install.h"

#include <utility>

#include "base/fs.h"
#include "base/text.h"
#include "gui/update/signature.h"

namespace vantrel::gui::update {
namespace {

std::string Str(std::int64_t n) { return std::to_string(n); }

}  // namespace

std::string ReplacedPath(const std::string& exe) { return exe + ".old"; }

base::Result<std::string> DownloadToTemp(Fetcher& f, const Manifest& m, const std::string& dir,
                                         const std::function<void(std::int64_t, std::int64_t)>& progress,
                                         const std::atomic<bool>& stop) {
  auto created = base::CreateTempFile(dir, "Vantrel-update-*.tmp");
  if (!created.ok()) {
    return base::Error::Wrap("download", created.error());
  }
  base::File file = std::move(*created);
  const std::string path = file.path();
  // Every way out below that is not success leaves no trace of the download.
  auto fail = [&](base::Error e) -> base::Result<std::string> {
    (void)file.Close();
    (void)base::RemoveFile(path);
    return e;
  };

  std::int64_t done = 0;
  base::Status write_error;
  bool too_long = false;
  const base::Status got = f.Get(m.url, [&](std::string_view chunk, std::int64_t) {
    if (stop.load()) {
      return false;
    }
    if (done + static_cast<std::int64_t>(chunk.size()) > m.size) {
      too_long = true;
      return false;
    }
    if (base::Status w = file.Write(chunk); !w.ok()) {
      write_error = w;
      return false;
    }
    done += static_cast<std::int64_t>(chunk.size());
    if (progress) {
      progress(done, m.size);
    }
    return true;
  });
  if (stop.load()) {
    return fail(base::Error("download: canceled", &base::kCanceled));
  }
  if (too_long) {
    return fail(base::Error("download: larger than the announced " + Str(m.size) + " bytes", &kRefused));
  }
  if (!write_error.ok()) {
    return fail(base::Error::Wrap("download", write_error.error()));
  }
  if (!got.ok()) {
    // A connection that breaks off mid-way is a fetch error; the size check below only sees a body that
    // the server ended early as complete.
    return fail(base::Error::Wrap("download", got.error()));
  }
  if (done != m.size) {
    return fail(
        base::Error("download: truncated at " + Str(done) + " of " + Str(m.size) + " bytes", &kRefused));
  }
  if (base::Status s = file.Sync(); !s.ok()) {
    return fail(base::Error::Wrap("download", s.error()));
  }
  if (base::Status s = file.Close(); !s.ok()) {
    return fail(base::Error::Wrap("download", s.error()));
  }
  return path;
}

base::Status VerifyDownload(const std::string& path, const Manifest& m, std::string_view public_key) {
  // What is checked is what lies on the disk now, the very bytes that will be moved into place.
  auto data = base::ReadFile(path, static_cast<std::size_t>(m.size));
  if (!data.ok()) {
    return base::Error::Wrap("verify", data.error());
  }
  if (static_cast<std::int64_t>(data->size()) != m.size) {
    return base::Error(
        "verify: size " + Str(static_cast<std::int64_t>(data->size())) + ", want " + Str(m.size), &kRefused);
  }
  if (base::Status v = Verify(*data, m.signature, public_key); !v.ok()) {
    return base::Error::WrapAs(kRefused, "verify", v.error());
  }
  return {};
}

base::Status ReplaceExecutable(const std::string& exe, const std::string& staged) {
  const std::string aside = ReplacedPath(exe);
  // A running program's file cannot be overwritten or deleted on Windows, but it can be renamed.
  if (base::Status s = base::Rename(exe, aside); !s.ok()) {
    return base::Error::Wrap("replace", s.error());
  }
  if (base::Status s = base::Rename(staged, exe); !s.ok()) {
    (void)base::Rename(aside, exe);
    return base::Error::Wrap("replace", s.error());
  }
  return {};
}

void RemoveReplaced(const std::string& exe) {
  const std::string aside = ReplacedPath(exe);
  if (base::Exists(aside)) {
    (void)base::RemoveFile(aside);
  }
}

}  // namespace vantrel::gui::update
