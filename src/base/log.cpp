/*
 * Turns log calls into single lines of key=value text and hands them to a sink: a file, the
 * standard error stream or a list in memory. Logger::Log drops records below the current level,
 * formats the rest with FormatRecord and writes them under its mutex, so lines from several
 * threads do not mix. Init makes the folder, rotates a large log if asked and only then opens the
 * file, which stays open for the life of the logger. Several processes may append to the same
 * file, which shapes how it is opened and written.
 */
#include "base/log.h"

#include <cstdio>
#include <utility>

#include "base/fs.h"
#include "base/text.h"
#include "base/time.h"
#include "base/utf.h"

#ifdef _WIN32
#include <windows.h>

#include "base/win/unique_handle.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include "base/posix/unique_fd.h"
#endif

namespace vantrel::base {

std::string_view LevelName(Level level) {
  switch (level) {
    case Level::kDebug:
      return "DEBUG";
    case Level::kInfo:
      return "INFO";
    case Level::kWarn:
      return "WARN";
    case Level::kError:
      return "ERROR";
  }
  return "INFO";
}

// The match is exact and in lower case; "info", an empty text and anything unknown such as "WARN"
// all give kInfo.
Level ParseLevel(std::string_view text) {
  if (text == "debug") {
    return Level::kDebug;
  }
  if (text == "warn") {
    return Level::kWarn;
  }
  if (text == "error") {
    return Level::kError;
  }
  return Level::kInfo;
}

namespace {

bool IsSpaceOrNonPrint(char32_t r) {
  return !IsPrintRune(r) || r == 0x85 || r == 0xA0 || r == 0x1680 || (r >= 0x2000 && r <= 0x200A) ||
         r == 0x2028 || r == 0x2029 || r == 0x202F || r == 0x205F || r == 0x3000;
}

bool NeedsQuoting(std::string_view s) {
  if (s.empty()) {
    return true;
  }
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      // Spaces, '=' and quotes would blur where a key or value ends. A backslash alone does not
      // call for quotes, so a path like C:\logs\app.log stays as it is.
      if (b != '\\' && (b == ' ' || b == '=' || b == '"' || b < 0x20 || b == 0x7F)) {
        return true;
      }
      ++i;
      continue;
    }
    const char32_t r = DecodeUtf8(s, i);
    if (r == 0xFFFD || IsSpaceOrNonPrint(r)) {
      return true;
    }
  }
  return false;
}

void AppendText(std::string& out, std::string_view s) {
  if (NeedsQuoting(s)) {
    out += Quote(s);
  } else {
    out += s;
  }
}

// Go's time.Duration text: "1.5s", "250ms", "1h2m3s", "0s".
std::string DurationText(std::chrono::nanoseconds d) {
  std::int64_t ns = d.count();
  if (ns == 0) {
    return "0s";
  }
  const bool neg = ns < 0;
  // The lowest int64 has no positive counterpart, so one is added before negating and again
  // afterwards in unsigned arithmetic: -5 becomes 4, then 5.
  std::uint64_t u = neg ? static_cast<std::uint64_t>(-(ns + 1)) + 1 : static_cast<std::uint64_t>(ns);
  auto frac = [](std::uint64_t v, int prec) {
    // v as a decimal with `prec` fractional digits, trailing zeros (and a bare point) removed.
    std::string digits = std::to_string(v);
    // Pads with zeros until one digit is left before the point. In 1m0.05s the remainder 50000000
    // has 8 digits and becomes 0050000000, which splits into "0" and "050000000" and is trimmed to
    // 0.05.
    if (static_cast<int>(digits.size()) <= prec) {
      digits.insert(0, static_cast<std::size_t>(prec + 1) - digits.size(), '0');
    }
    std::string whole = digits.substr(0, digits.size() - static_cast<std::size_t>(prec));
    std::string fr = digits.substr(digits.size() - static_cast<std::size_t>(prec));
    while (!fr.empty() && fr.back() == '0') {
      fr.pop_back();
    }
    return fr.empty() ? whole : whole + "." + fr;
  };
  std::string out;
  if (u < 1000000000ULL) {
    if (u < 1000ULL) {
      out = std::to_string(u) + "ns";
    } else if (u < 1000000ULL) {
      // The two bytes are the micro sign in UTF-8.
      out = frac(u, 3) + "\xC2\xB5s";
    } else {
      out = frac(u, 6) + "ms";
    }
  } else {
    const std::uint64_t hours = u / 3600000000000ULL;
    u -= hours * 3600000000000ULL;
    const std::uint64_t mins = u / 60000000000ULL;
    u -= mins * 60000000000ULL;
    if (hours > 0) {
      out += std::to_string(hours) + "h";
    }
    // Minutes are written after hours even when zero: 3605 s gives "1h0m5s".
    if (hours > 0 || mins > 0) {
      out += std::to_string(mins) + "m";
    }
    out += frac(u, 9) + "s";
  }
  return neg ? "-" + out : out;
}

}  // namespace

std::string LogValue::Text() const {
  // The last branch takes whatever type was not named before it, which is the duration. A type
  // added to the variant needs its own branch above that one.
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) {
          return std::to_string(v);
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, double>) {
          return FormatFloatG(v);
        } else if constexpr (std::is_same_v<T, Error>) {
          return v.message();
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
          return FormatList(v);
        } else {
          return DurationText(v);
        }
      },
      v_);
}

// Attributes follow in the order given, and repeated keys are all kept. A record looks like:
// time=... level=INFO msg="disk full" free=0.
std::string FormatRecord(std::chrono::system_clock::time_point t, Level level, std::string_view msg,
                         const std::vector<Attr>& attrs) {
  std::string out;
  out.reserve(96 + msg.size() + attrs.size() * 16);
  out += "time=";
  out += FormatRFC3339Millis(t, Zone::kZulu);
  out += " level=";
  out += LevelName(level);
  out += " msg=";
  AppendText(out, msg);
  for (const Attr& a : attrs) {
    out += ' ';
    AppendText(out, a.key);
    out += '=';
    const auto& v = a.value.get();
    // The text of these types holds only digits, a minus sign or letters, so the quoting check can
    // be skipped.
    if (std::holds_alternative<std::int64_t>(v) || std::holds_alternative<std::uint64_t>(v) ||
        std::holds_alternative<bool>(v)) {
      out += a.value.Text();
    } else {
      AppendText(out, a.value.Text());
    }
  }
  out += '\n';
  return out;
}

Logger::Logger(std::unique_ptr<LogSink> sink, const LevelVar* level)
    : sink_(std::move(sink)), level_(level) {}

bool Logger::Enabled(Level level) const {
  // Read on each call, so a changed level applies from the next record on. The logger does not own
  // the LevelVar, which must outlive it; without one, records from info up pass. The comparison
  // relies on the enum values rising with severity.
  const Level min = level_ != nullptr ? level_->Get() : Level::kInfo;
  return static_cast<int>(level) >= static_cast<int>(min);
}

void Logger::Log(Level level, std::string_view msg, const std::vector<Attr>& attrs) {
  if (!Enabled(level)) {
    return;
  }
  // Formatted before the lock is taken, to hold it only for the write. Two threads may therefore
  // write their lines in the reverse order of their time stamps.
  const std::string line = FormatRecord(std::chrono::system_clock::now(), level, msg, attrs);
  std::lock_guard<std::mutex> lock(mu_);
  sink_->Write(line);
}

void MemorySink::Write(std::string_view line) {
  // The sink has its own mutex because Lines is called directly, without going through the
  // logger's lock.
  std::lock_guard<std::mutex> lock(mu_);
  lines_.emplace_back(line);
}

std::vector<std::string> MemorySink::Lines() const {
  std::lock_guard<std::mutex> lock(mu_);
  return lines_;
}

std::pair<std::shared_ptr<Logger>, MemorySink*> NewMemoryLogger(const LevelVar* level) {
  auto sink = std::make_unique<MemorySink>();
  // Taken before the move. The logger owns the sink, so the returned pointer is valid only while a
  // reference to the logger is kept.
  MemorySink* view = sink.get();
  return {std::make_shared<Logger>(std::move(sink), level), view};
}

namespace {

class StderrSink : public LogSink {
 public:
  void Write(std::string_view line) override {
    std::fwrite(line.data(), 1, line.size(), stderr);
    // Flushed after each record, so that a line is not left in a buffer if the program ends
    // abruptly.
    std::fflush(stderr);
  }
};

}  // namespace

#ifdef _WIN32
namespace {

// How long a record waits for another process's append before it is written anyway.
constexpr DWORD kAppendTurnWaitMs = 1000;

// The name of the mutex that takes the appends to the file at `path` in turn: one per file and logon
// session, the same in every process that opens the file by the same name.
std::wstring AppendMutexName(const std::wstring& path) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  // Folding A to Z makes C:\Logs and c:\logs give the same name, as they are the same file to
  // Windows. Hashing also keeps the path's backslashes out of the name, where they are not allowed
  // after the prefix.
  for (const wchar_t c : path) {
    hash =
        (hash ^ static_cast<std::uint64_t>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c)) * 1099511628211ull;
  }
  wchar_t hex[17];
  // Filled from the last digit backwards, so the name always has 16 digits, with leading zeros
  // where the hash is small.
  for (int i = 15; i >= 0; --i, hash >>= 4) {
    hex[i] = L"0123456789abcdef"[hash & 0xF];
  }
  hex[16] = L'\0';
  return std::wstring(L"Local\\VantrelLogAppend.") + hex;
}

}  // namespace
#endif

// Appends whole records to a file kept open for the logger's life.
class FileSink : public LogSink {
 public:
#ifdef _WIN32
  // A second instance of the program writes into the log of the running one. Windows appends through
  // an append-only handle in one step, but Wine seeks to the end and then writes, so two processes'
  // records written at the same moment can land on the same place and one is lost. A named mutex takes
  // every process's appends in turn; without one (it could not be made) records are written as they
  // come.
  FileSink(win::UniqueFileHandle h, const std::wstring& path)
      : h_(std::move(h)), turn_(CreateMutexW(nullptr, FALSE, AppendMutexName(path).c_str())) {}
  void Write(std::string_view line) override {
    // Without a mutex the wait counts as failed, and after a timeout the turn was not won. In both
    // cases the record is still written, but the release below is skipped, as only the owner may
    // release.
    const DWORD wait = turn_ ? WaitForSingleObject(turn_.Get(), kAppendTurnWaitMs) : WAIT_FAILED;
    DWORD written = 0;
    ::WriteFile(h_.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    // An abandoned mutex (its holder died) is ours now all the same.
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
      ReleaseMutex(turn_.Get());
    }
  }

 private:
  win::UniqueFileHandle h_;
  win::UniqueKernelHandle turn_;
#else
  explicit FileSink(posix::UniqueFd fd) : fd_(std::move(fd)) {}
  void Write(std::string_view line) override {
    std::size_t done = 0;
    while (done < line.size()) {
      const ssize_t n = ::write(fd_.Get(), line.data() + done, line.size() - done);
      // A sink has no way to report an error, so the rest of the record is dropped and the program
      // goes on.
      if (n <= 0) {
        return;
      }
      done += static_cast<std::size_t>(n);
    }
  }

 private:
  posix::UniqueFd fd_;
#endif
};

std::shared_ptr<Logger> Logger::Default() {
  // Built on first use, once even when several threads arrive together. With no LevelVar it stays
  // at info.
  static const std::shared_ptr<Logger> logger =
      std::make_shared<Logger>(std::make_unique<StderrSink>(), nullptr);
  return logger;
}

namespace {

Status RotateIfLarge(const std::string& path) {
  auto info = Stat(path);
  // A missing log is the normal first start; any other failure stops Init.
  if (!info.ok() && !info.error().Is(kNotExist)) {
    return Error::Wrap("stat log file", info.error());
  }
  if (info.ok() && info->size > kLogRotateBytes) {
    // Replaces an earlier .old file, so one previous log is kept. When the rename fails, the
    // message goes to the standard error stream because no logger exists yet, and the large file
    // is simply appended to further.
    if (auto st = Rename(path, path + ".old"); !st.ok()) {
      const std::string text = Format("rotate log: %v\n", {st.error()});
      std::fwrite(text.data(), 1, text.size(), stderr);
      std::fflush(stderr);
    }
  }
  return {};
}

}  // namespace

Result<std::shared_ptr<Logger>> Init(const std::string& data_dir, const LevelVar* level,
                                     LogRotation rotation) {
  const std::string dir = JoinPath(data_dir, "logs");
  if (auto st = MkdirAll(dir); !st.ok()) {
    return Error::Wrap("create log dir", st.error());
  }
  const std::string path = JoinPath(dir, "app.log");
  // Has to happen before the open: an open handle follows a renamed file, and new records would
  // land in app.log.old.
  if (rotation == LogRotation::kRotate) {
    if (auto st = RotateIfLarge(path); !st.ok()) {
      return st.error();
    }
  }
#ifdef _WIN32
  // Append-only access sends each write to the end of the file. Sharing delete access as well lets
  // another process rename the log while this one holds it open.
  win::UniqueFileHandle h(CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.Valid()) {
    return Error::Wrap("open log file", Error::FromWin32("open", path, GetLastError()));
  }
  auto sink = std::make_unique<FileSink>(std::move(h), Wide(path));
#else
  // O_APPEND makes the system find the end anew for each write, so records of two processes do not
  // overwrite each other.
  posix::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (!fd.Valid()) {
    return Error::Wrap("open log file", Error::FromErrno("open", path, errno));
  }
  auto sink = std::make_unique<FileSink>(std::move(fd));
#endif
  return std::make_shared<Logger>(std::move(sink), level);
}

}  // namespace vantrel::base
