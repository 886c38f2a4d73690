/*
 * Builds file and path helpers on File and on the per-system primitives in fs_internal. The path
 * functions work on text alone and do not touch the disk; the others return the first error they
 * meet.
 */
#include "base/fs.h"

#include <atomic>
#include <chrono>
#include <random>

#include "base/fs_internal.h"

namespace vantrel::base {

namespace {

constexpr int kTempAttempts = 10000;

// Names for temporary files: the pattern with its last '*' (or its end) replaced by a random number.
class TempNames {
 public:
  // Process id, clock and counter are mixed so that generators started together are likely to
  // differ. Uniqueness is not promised here; creating the file decides it.
  TempNames(std::string_view pattern, unsigned pid)
      : pattern_(pattern),
        rng_(pid ^ static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
             counter_.fetch_add(1)) {}
  // With 42 drawn, "cfg-*.tmp" gives "cfg-42.tmp" and "cfg" gives "cfg42".
  std::string Next() {
    const std::string rnd = std::to_string(rng_());
    const std::size_t star = pattern_.rfind('*');
    if (star == std::string_view::npos) {
      return std::string(pattern_) + rnd;
    }
    return std::string(pattern_.substr(0, star)) + rnd + std::string(pattern_.substr(star + 1));
  }

 private:
  static inline std::atomic<unsigned> counter_{0};
  // A view: the caller's pattern must outlive this object.
  std::string_view pattern_;
  std::mt19937 rng_;
};

}  // namespace

Result<File> CreateTempFile(const std::string& dir, std::string_view pattern) {
  TempNames names(pattern, fs_internal::ProcessId());
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    bool exists = false;
    auto f = File::CreateNew(JoinPath(dir, names.Next()), &exists);
    // Only a name already taken is worth another try; any other failure is returned at once.
    if (f.ok() || !exists) {
      return f;
    }
  }
  return Error("createtemp " + JoinPath(dir, pattern) + ": too many attempts");
}

Status MkdirAll(const std::string& path) {
  if (auto st = Stat(path); st.ok()) {
    if (st->is_dir) {
      return {};
    }
    return Error("mkdir " + path + ": not a directory");
  }
  const std::string parent = DirName(path);
  // The recursion ends at an existing ancestor, or at a root, whose DirName is the root itself.
  if (!parent.empty() && parent != path) {
    VT_TRY(MkdirAll(parent));
  }
  return fs_internal::MakeOneDir(path);
}

Status WriteFile(const std::string& path, std::string_view data) {
  VT_ASSIGN_OR_RETURN(File f, File::Create(path));
  VT_TRY(f.Write(data));
  // Close's result is returned because a write error may surface only there.
  return f.Close();
}

// The empty file stays on disk and holds the name for the caller.
Result<std::string> CreateTemp(const std::string& dir, std::string_view pattern) {
  VT_ASSIGN_OR_RETURN(File f, CreateTempFile(dir, pattern));
  VT_TRY(f.Close());
  return f.path();
}

// Any failure of Stat reads as false, not only a missing file.
bool Exists(const std::string& path) { return Stat(path).ok(); }

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty()) {
    return std::string(b);
  }
  std::string out(a);
  if (!fs_internal::IsSeparator(out.back())) {
    out += fs_internal::Separator();
  }
  out += b;
  return out;
}

// With '/' as separator, "/usr/lib/" gives "/usr", "/" stays "/" and a bare "name" gives ".".
std::string DirName(std::string_view path) {
  std::size_t end = path.size();
  while (end > 1 && fs_internal::IsSeparator(path[end - 1])) {
    --end;
  }
  std::size_t k = end;
  while (k > 0 && !fs_internal::IsSeparator(path[k - 1])) {
    --k;
  }
  if (k == 0) {
    return ".";
  }
  while (k > 1 && fs_internal::IsSeparator(path[k - 1])) {
    --k;
  }
  std::string dir(path.substr(0, k));
  // On Windows "C:" alone means the current folder of that drive, so the root needs its separator
  // back.
  if (fs_internal::IsDriveOnly(dir)) {
    dir += fs_internal::Separator();
  }
  return dir;
}

// "/usr/lib/" gives "lib"; "/" gives an empty string.
std::string BaseName(std::string_view path) {
  std::size_t end = path.size();
  while (end > 1 && fs_internal::IsSeparator(path[end - 1])) {
    --end;
  }
  std::size_t k = end;
  while (k > 0 && !fs_internal::IsSeparator(path[k - 1])) {
    --k;
  }
  return std::string(path.substr(k, end - k));
}

}  // namespace vantrel::base
