/*
 * Composes the full text of an error when it is made and hangs a shared copy of the cause beneath
 * it. Is walks that chain comparing kind addresses and does not look at the text. The constructors
 * for system codes add the system's reason and tag "not found" codes with kNotExist.
 */
#include "base/error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include "base/utf.h"
#endif

namespace vantrel::base {

Error Error::Wrap(std::string_view step, const Error& cause) {
  Error e(std::string(step) + ": " + cause.message());
  // The copy shares the deeper causes through its own pointer, so wrapping does not duplicate the
  // chain. The new error has no kind itself; Is finds the cause's.
  e.cause_ = std::make_shared<const Error>(cause);
  return e;
}

Error Error::WithCause(std::string message, const Error& cause, const ErrorKind* kind) {
  Error e(std::move(message), kind);
  e.cause_ = std::make_shared<const Error>(cause);
  return e;
}

Error Error::WrapAs(const ErrorKind& kind, std::string_view step, const Error& cause) {
  Error e = Wrap(step, cause);
  // Set on the outer error only, so Is answers true for `kind` and for the kinds further down.
  e.kind_ = &kind;
  return e;
}

void Fatal(std::string_view message) {
  // The precision is needed because a string_view need not end in a null character.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

bool Error::Is(const ErrorKind& kind) const {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    if (e->kind_ == &kind) {
      return true;
    }
  }
  return false;
}

namespace {

std::string OpText(std::string_view op, std::string_view path) {
  std::string out(op);
  if (!path.empty()) {
    out += ' ';
    out += path;
  }
  return out;
}

}  // namespace

Error Error::FromErrno(std::string_view op, std::string_view path, int err) {
  std::string reason = std::strerror(err);
  return Error(OpText(op, path) + ": " + reason, err == ENOENT ? &kNotExist : nullptr);
}

#ifdef _WIN32
Error Error::FromWin32(std::string_view op, std::string_view path, unsigned long code) {
  wchar_t* buf = nullptr;
  // The system allocates the buffer and stores its address in `buf`, hence the cast and the
  // LocalFree below. Inserts are ignored because no arguments are passed for them.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string reason;
  if (n > 0 && buf != nullptr) {
    reason = Narrow(std::wstring_view(buf, n));
    // System messages usually end in a line break: "Access is denied.\r\n" becomes "Access is
    // denied.", which fits inside a longer message.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) {
      reason.pop_back();
    }
  }
  if (buf != nullptr) {
    LocalFree(buf);
  }
  if (reason.empty()) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "Win32 error %lu", code);
    reason = hex;
  }
  const bool not_exist = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
  const std::string head = OpText(op, path);
  return Error(head.empty() ? reason : head + ": " + reason, not_exist ? &kNotExist : nullptr);
}
#endif

}  // namespace vantrel::base
