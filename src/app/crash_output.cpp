/*
 * Writes a last report when the process is about to die. InstallCrashOutput opens the log ahead of
 * time and registers OnTerminate, which describes the current exception, adds the stack, writes
 * both outputs and aborts.
 */
#include "app/crash_output.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "base/fs.h"
#include "base/task.h"

#ifdef _WIN32
#include "base/utf.h"
#endif

namespace vantrel::app {
namespace {

// The registration's own handle, open for the rest of the process: a dying process should not have
// to open files.
std::FILE* g_crash_file = nullptr;

// Rethrows the exception to learn its type, as an exception_ptr cannot be inspected directly.
// There is none when std::terminate was called outside exception handling.
std::string CurrentExceptionText() {
  const std::exception_ptr e = std::current_exception();
  if (!e) {
    return "terminate called without an active exception";
  }
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return std::string("uncaught exception: ") + ex.what();
  } catch (const std::string& s) {
    return "uncaught exception: " + s;
  } catch (const char* s) {
    return std::string("uncaught exception: ") + (s ? s : "(null)");
  } catch (...) {
    return "uncaught exception of unknown type";
  }
}

[[noreturn]] void OnTerminate() {
  const std::string report =
      FormatCrashReport(CurrentExceptionText(), base::CaptureStack(base::kPanicStackBytes));
  std::fwrite(report.data(), 1, report.size(), stderr);
  // Flushed by hand because abort need not write out buffered data. Standard error goes first, so
  // a problem with the file cannot hold it back.
  std::fflush(stderr);
  if (g_crash_file != nullptr) {
    std::fwrite(report.data(), 1, report.size(), g_crash_file);
    std::fflush(g_crash_file);
  }
  // A terminate handler must not return.
  std::abort();
}

}  // namespace

std::string FormatCrashReport(std::string_view what, std::string_view stack) {
  std::string out = "fatal error: ";
  out += what;
  out += '\n';
  out += stack;
  // With an empty stack the message's own line end is already last, so no blank line is added.
  if (!out.empty() && out.back() != '\n') {
    out += '\n';
  }
  return out;
}

void InstallCrashOutput(const std::string& data_dir) {
  const std::string logs = base::JoinPath(data_dir, "logs");
  if (!base::MkdirAll(logs).ok()) {
    return;
  }
  const std::string path = base::JoinPath(logs, kCoreCrashFileName);
#ifdef _WIN32
  std::FILE* f = _wfopen(base::Wide(path).c_str(), L"ab");
#else
  std::FILE* f = std::fopen(path.c_str(), "ab");
#endif
  if (f == nullptr) {
    return;
  }
  // Set before the handler is registered, so a terminate right afterwards already finds the file.
  g_crash_file = f;
  std::set_terminate(&OnTerminate);
}

}  // namespace vantrel::app
