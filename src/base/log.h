// The program log: one structured logger whose records go to "app.log" as key=value lines, a shared
// level variable that can change while the logger is in use, and the log set-up with its rotation.
// Loggers are shared (std::shared_ptr) and safe from any thread; records never interleave.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/error.h"

namespace vantrel::base {

enum class Level : int { kDebug = -4, kInfo = 0, kWarn = 4, kError = 8 };

// "DEBUG", "INFO", "WARN", "ERROR".
std::string_view LevelName(Level level);

// The configuration's "log_level": "debug", "warn" and "error" give their level, every other text
// (exact comparison) gives info.
Level ParseLevel(std::string_view text);

// A level shared by the logger and whoever changes it; read and written atomically.
class LevelVar {
 public:
  explicit LevelVar(Level level = Level::kInfo) : v_(static_cast<int>(level)) {}
  Level Get() const { return static_cast<Level>(v_.load(std::memory_order_relaxed)); }
  void Set(Level level) { v_.store(static_cast<int>(level), std::memory_order_relaxed); }

 private:
  std::atomic<int> v_;
};

// One attribute value: text, integer, boolean, floating point, error, list of texts, duration.
class LogValue {
 public:
  using Variant = std::variant<std::string, std::int64_t, std::uint64_t, bool, double, Error,
                               std::vector<std::string>, std::chrono::nanoseconds>;

  LogValue(std::string s) : v_(std::move(s)) {}               // NOLINT
  LogValue(std::string_view s) : v_(std::string(s)) {}        // NOLINT
  LogValue(const char* s) : v_(std::string(s)) {}             // NOLINT
  LogValue(bool b) : v_(b) {}                                 // NOLINT
  LogValue(double d) : v_(d) {}                               // NOLINT
  LogValue(Error e) : v_(std::move(e)) {}                     // NOLINT
  LogValue(std::vector<std::string> l) : v_(std::move(l)) {}  // NOLINT
  template <typename Rep, typename Period>
  LogValue(std::chrono::duration<Rep, Period> d)  // NOLINT
      : v_(std::chrono::duration_cast<std::chrono::nanoseconds>(d)) {}
  template <typename I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
  LogValue(I i) {  // NOLINT
    if constexpr (std::is_signed_v<I>) {
      v_ = static_cast<std::int64_t>(i);
    } else {
      v_ = static_cast<std::uint64_t>(i);
    }
  }

  const Variant& get() const { return v_; }
  // The value as the text format writes it, before quoting.
  std::string Text() const;

 private:
  Variant v_;
};

struct Attr {
  std::string key;
  LogValue value;
};
using Attrs = std::initializer_list<Attr>;

// Formats one record line (with its line end) in the "app.log" form:
// time=2026-12-15T10:00:00.000+08:00 level=INFO msg="rules applied" active=6 bad=0 triggers=5
std::string FormatRecord(std::chrono::system_clock::time_point t, Level level, std::string_view msg,
                         const std::vector<Attr>& attrs);

// Where the records of a logger go; Write gets whole lines and is called under the logger's lock.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(std::string_view line) = 0;
};

class Logger {
 public:
  // `level` must outlive the logger; nullptr means a fixed info level.
  Logger(std::unique_ptr<LogSink> sink, const LevelVar* level);

  bool Enabled(Level level) const;
  void Log(Level level, std::string_view msg, const std::vector<Attr>& attrs);
  void Debug(std::string_view msg, Attrs attrs = {}) { LogIf(Level::kDebug, msg, attrs); }
  void Info(std::string_view msg, Attrs attrs = {}) { LogIf(Level::kInfo, msg, attrs); }
  void Warn(std::string_view msg, Attrs attrs = {}) { LogIf(Level::kWarn, msg, attrs); }
  void Error(std::string_view msg, Attrs attrs = {}) { LogIf(Level::kError, msg, attrs); }

  // The process-wide default logger (standard error, info level) that packages use until the runtime
  // hands them the program logger.
  static std::shared_ptr<Logger> Default();

 private:
  void LogIf(Level level, std::string_view msg, Attrs attrs) {
    if (Enabled(level)) {
      Log(level, msg, std::vector<Attr>(attrs));
    }
  }

  std::mutex mu_;
  std::unique_ptr<LogSink> sink_;
  const LevelVar* level_;
};

// The logger a package writes through: the process-wide default until the runtime hands the package
// the program logger. Declare one per package as a function-local static. Any thread.
class PackageLogger {
 public:
  // A null logger is ignored.
  void Set(std::shared_ptr<Logger> logger) {
    if (!logger) {
      return;
    }
    std::lock_guard<std::mutex> lock(mu_);
    logger_ = std::move(logger);
  }
  std::shared_ptr<Logger> Get() {
    std::lock_guard<std::mutex> lock(mu_);
    if (!logger_) {
      logger_ = Logger::Default();
    }
    return logger_;
  }

 private:
  std::mutex mu_;
  std::shared_ptr<Logger> logger_;
};

// A sink that appends to a file opened once (kept open for the logger's life).
class FileSink;
// A sink that collects lines in memory (tests, diagnostics).
class MemorySink : public LogSink {
 public:
  void Write(std::string_view line) override;
  std::vector<std::string> Lines() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

// A logger over a MemorySink, for tests: returns the logger and a view of its sink.
std::pair<std::shared_ptr<Logger>, MemorySink*> NewMemoryLogger(const LevelVar* level = nullptr);

// Whether the log set-up may move a large "app.log" aside. Only the instance of the program that holds
// its single-instance lock may: a second start that moved it would move the file the running instance
// goes on writing, and every later record of that instance would land in the old copy.
enum class LogRotation { kRotate, kKeep };

// Log set-up: creates "<dataDir>/logs", with kRotate rotates "app.log" when it is larger than 5242880
// bytes (to "app.log.old"; a failed rename prints "rotate log: %v" on standard error and carries on),
// opens it for appending and returns the logger. Errors: "create log dir: %w", "stat log file: %w"
// (kRotate only), "open log file: %w".
Result<std::shared_ptr<Logger>> Init(const std::string& data_dir, const LevelVar* level,
                                     LogRotation rotation);

inline constexpr std::int64_t kLogRotateBytes = 5242880;

}  // namespace vantrel::base
