// `System` over Win32: Toolhelp process listings, CreateProcessW with redirected output, a named
// mutex held for the life of this object, and files by wide path. Main thread only.
#pragma once

#include <windows.h>

#include "system.h"

namespace vantrel::watchdog {

// Owns one kernel handle; closes it on every way out. INVALID_HANDLE_VALUE and null both mean none.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& o) noexcept : h_(o.release()) {}
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  ~Handle() { reset(); }

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset(HANDLE h = nullptr) {
    if (*this) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
// The system's text for a Win32 error code, without the trailing line end.
std::string SystemMessage(DWORD code);

class Win32System final : public System {
 public:
  ProcessList ListProcesses() override;
  std::optional<std::uint32_t> CurrentSession() override;
  std::optional<std::uint32_t> SessionOf(std::uint32_t pid) override;
  double StartTime(std::uint32_t pid) override;
  LaunchResult Launch(const std::string& path, const std::string& output_log) override;
  std::optional<std::uint32_t> WindowOwner(const std::string& window_class) override;
  bool AcquireMutex(const std::string& name) override;
  std::optional<std::string> OwnExePath(std::string& error) override;
  std::string GetEnv(const std::string& name) override;

  double Now() override;
  double Monotonic() override;
  void Sleep(double seconds) override;
  void WaitForAnyExit(const std::vector<ProcInfo>& procs, double fallback_seconds) override;
  LocalTime ToLocal(double epoch) override;

  bool FileExists(const std::string& path) override;
  std::optional<double> ModifiedTime(const std::string& path) override;
  std::optional<std::uint64_t> FileSize(const std::string& path) override;
  void RemoveFile(const std::string& path) override;
  bool RenameReplace(const std::string& from, const std::string& to) override;
  void AppendText(const std::string& path, const std::string& text) override;
  bool CreateDirectories(const std::string& path) override;

 private:
  Handle mutex_;
};

}  // namespace vantrel::watchdog
