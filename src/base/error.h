// Errors as values: a message, an optional wrapped cause and an identity kind that stays recognisable
// through any number of wraps ("read config: open ...: access denied"). Immutable; safe to copy and to
// share between threads.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace vantrel::base {

// Identity of an error kind. Kinds are compared by address, so declare each one once:
//   inline constexpr ErrorKind kConfigCorrupted{"config corrupted"};
struct ErrorKind {
  const char* name;
};

// Kinds the base layer itself produces.
inline constexpr ErrorKind kNotExist{"file does not exist"};
inline constexpr ErrorKind kCanceled{"context canceled"};
inline constexpr ErrorKind kDeadlineExceeded{"context deadline exceeded"};

class Error {
 public:
  explicit Error(std::string message, const ErrorKind* kind = nullptr)
      : message_(std::move(message)), kind_(kind) {}

  // "step: cause", keeping the cause (and its kinds) reachable.
  static Error Wrap(std::string_view step, const Error& cause);
  // A new error of `kind` whose text is "step: cause" and whose chain still holds the cause.
  static Error WrapAs(const ErrorKind& kind, std::string_view step, const Error& cause);
  // An error with its own full text (which shows the cause wherever its format puts it, not only at the
  // end) whose chain still holds the cause; of `kind` when one is given.
  static Error WithCause(std::string message, const Error& cause, const ErrorKind* kind = nullptr);
  // An error from a C errno value: "op path: reason"; ENOENT gets the kind kNotExist.
  static Error FromErrno(std::string_view op, std::string_view path, int err);
#ifdef _WIN32
  // The same for a Win32 error code (GetLastError); "file not found" and "path not found" get kNotExist.
  // With an empty op and path the text is the system's reason alone.
  static Error FromWin32(std::string_view op, std::string_view path, unsigned long code);
#endif

  const std::string& message() const { return message_; }
  const ErrorKind* kind() const { return kind_; }
  const Error* cause() const { return cause_.get(); }
  // True when this error or any error it wraps has `kind`.
  bool Is(const ErrorKind& kind) const;

 private:
  std::string message_;
  const ErrorKind* kind_ = nullptr;
  std::shared_ptr<const Error> cause_;
};

// A value or an error.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
  Result(Error error) : v_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Success or an error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : e_(std::move(error)) {}  // NOLINT(google-explicit-constructor)
  bool ok() const { return !e_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *e_; }

 private:
  std::optional<Error> e_;
};

using Status = Result<void>;

// Ends the process at once after writing `message` and a line end on standard error. Only for
// programming errors that leave nothing sound to go on with (a kind registered twice).
[[noreturn]] void Fatal(std::string_view message);

}  // namespace vantrel::base

#define VT_CONCAT_INNER(a, b) a##b
#define VT_CONCAT(a, b) VT_CONCAT_INNER(a, b)

// Returns the error of a Status or Result expression from the enclosing function.
#define VT_TRY(expr)                 \
  do {                               \
    auto&& vt_try_result_ = (expr);  \
    if (!vt_try_result_.ok()) {      \
      return vt_try_result_.error(); \
    }                                \
  } while (false)

// VT_ASSIGN_OR_RETURN(auto data, ReadFile(path)); returns the error, or binds the value.
// `tmp` is a name being declared and `decl` a declaration: neither can be put in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define VT_ASSIGN_OR_RETURN(decl, expr) VT_ASSIGN_OR_RETURN_IMPL(VT_CONCAT(vt_result_, __LINE__), decl, expr)
#define VT_ASSIGN_OR_RETURN_IMPL(tmp, decl, expr) \
  auto tmp = (expr);                              \
  if (!tmp.ok()) {                                \
    return tmp.error();                           \
  }                                               \
  decl = std::move(tmp).value()
// NOLINTEND(bugprone-macro-parentheses)
