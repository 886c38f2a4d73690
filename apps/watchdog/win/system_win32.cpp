#include "win/system_win32.h"

#include <tlhelp32.h>

#include <cmath>

#include "text.h"

namespace vantrel::watchdog {

namespace {

// FILETIME counts 100-nanosecond units since 1601-01-01 UTC; this many of them lie before 1970.
constexpr std::uint64_t kEpochOffset = 116444736000000000ull;

double EpochFromFileTime(const FILETIME& ft) {
  const std::uint64_t t = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  if (t <= kEpochOffset) return 0;
  return static_cast<double>(t - kEpochOffset) / 1e7;
}

FILETIME FileTimeFromEpoch(double epoch) {
  const auto t = static_cast<std::uint64_t>(std::llround(epoch * 1e7)) + kEpochOffset;
  return {static_cast<DWORD>(t & 0xffffffffu), static_cast<DWORD>(t >> 32)};
}

double ProcessStartTime(DWORD pid) {
  Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return 0;
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return 0;
  return EpochFromFileTime(created);
}

class Win32Child final : public Child {
 public:
  Win32Child(Handle process, DWORD pid) : process_(std::move(process)), pid_(pid) {}
  std::uint32_t pid() const override { return pid_; }
  WaitResult Wait() override {
    if (WaitForSingleObject(process_.get(), INFINITE) == WAIT_FAILED) {
      return {false, 0, "wait: " + SystemMessage(GetLastError())};
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code))
      return {false, 0, "exit code: " + SystemMessage(GetLastError())};
    return {true, code, ""};
  }

 private:
  Handle process_;
  DWORD pid_;
};

bool GetAttributes(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
  return GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data) != 0;
}

}  // namespace

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

std::string SystemMessage(DWORD code) {
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring text = n && buf ? std::wstring(buf, n) : std::wstring();
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  if (text.empty()) return Format("error %lu", static_cast<unsigned long>(code));
  return Utf8(text);
}

ProcessList Win32System::ListProcesses() {
  ProcessList list;
  Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return list;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  // A snapshot always holds this process, so an empty walk means the walk failed.
  if (!Process32FirstW(snapshot.get(), &entry)) return list;
  do {
    ProcInfo info;
    info.pid = entry.th32ProcessID;
    info.ppid = entry.th32ParentProcessID;
    info.name = Utf8(entry.szExeFile);
    list.procs.push_back(std::move(info));
    entry.dwSize = sizeof(entry);
  } while (Process32NextW(snapshot.get(), &entry));
  list.ok = true;
  return list;
}

std::optional<std::uint32_t> Win32System::SessionOf(std::uint32_t pid) {
  DWORD session = 0;
  if (!ProcessIdToSessionId(pid, &session)) return std::nullopt;
  return session;
}

double Win32System::StartTime(std::uint32_t pid) { return ProcessStartTime(pid); }

std::optional<std::uint32_t> Win32System::CurrentSession() {
  DWORD session = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) return std::nullopt;
  return session;
}

LaunchResult Win32System::Launch(const std::string& path, const std::string& output_log) {
  LaunchResult result;
  // Only these two handles are inheritable, so the child gets nothing else of ours.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle output(CreateFileW(Wide(output_log).c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  Handle null_device(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!output) result.output_error = "open " + output_log + ": " + SystemMessage(GetLastError());

  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = null_device.get();
  si.hStdOutput = output ? output.get() : null_device.get();
  si.hStdError = si.hStdOutput;
  const std::wstring app = Wide(path);
  std::wstring command_line = L"\"" + app + L"\"";
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(app.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  if (!started) {
    result.error = "start " + path + ": " + SystemMessage(GetLastError());
    return result;  // the output log and the null device are closed on the way out
  }
  Handle thread(pi.hThread);
  result.child = std::make_unique<Win32Child>(Handle(pi.hProcess), pi.dwProcessId);
  return result;
}

std::optional<std::uint32_t> Win32System::WindowOwner(const std::string& window_class) {
  const HWND window = FindWindowExW(nullptr, nullptr, Wide(window_class).c_str(), nullptr);
  DWORD pid = 0;
  if (!window || !GetWindowThreadProcessId(window, &pid) || pid == 0) return std::nullopt;
  return pid;
}

bool Win32System::AcquireMutex(const std::string& name) {
  HANDLE h = CreateMutexW(nullptr, FALSE, Wide(name).c_str());
  const DWORD err = GetLastError();
  if (h) mutex_.reset(h);
  return !(h && err == ERROR_ALREADY_EXISTS);
}

std::optional<std::string> Win32System::OwnExePath(std::string& error) {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) {
      error = SystemMessage(GetLastError());
      return std::nullopt;
    }
    if (n < buf.size()) {
      buf.resize(n);
      return Utf8(buf);
    }
    if (buf.size() >= 32768) {
      error = "path too long";
      return std::nullopt;
    }
    buf.resize(buf.size() * 2);
  }
}

std::string Win32System::GetEnv(const std::string& name) {
  const std::wstring wname = Wide(name);
  const DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  value.resize(got < n ? got : 0);
  return Utf8(value);
}

double Win32System::Now() {
  FILETIME ft{};
  GetSystemTimePreciseAsFileTime(&ft);
  return EpochFromFileTime(ft);
}

double Win32System::Monotonic() {
  LARGE_INTEGER freq{}, count{};
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) / static_cast<double>(freq.QuadPart);
}

void Win32System::Sleep(double seconds) {
  if (seconds > 0) ::Sleep(static_cast<DWORD>(seconds * 1000));
}

void Win32System::WaitForAnyExit(const std::vector<ProcInfo>& procs, double fallback_seconds) {
  std::vector<Handle> held;
  std::vector<HANDLE> raw;
  // Whether some process could not be waited for: then only a later listing can tell its end.
  bool blind = procs.empty();
  for (const ProcInfo& p : procs) {
    if (raw.size() == MAXIMUM_WAIT_OBJECTS) {
      blind = true;
      break;
    }
    Handle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, p.pid));
    if (!process && GetLastError() == ERROR_INVALID_PARAMETER) return;  // no such process: it has ended
    if (process && p.start_epoch > 0) {
      // Between the listing and this call the process may have ended and a new one taken its id;
      // waiting on that one would hide the end for as long as it runs.
      FILETIME created{}, exited{}, kernel{}, user{};
      if (GetProcessTimes(process.get(), &created, &exited, &kernel, &user) &&
          EpochFromFileTime(created) != p.start_epoch) {
        return;
      }
    }
    if (!process) process.reset(OpenProcess(SYNCHRONIZE, FALSE, p.pid));
    if (!process) {
      blind = true;
      continue;
    }
    raw.push_back(process.get());
    held.push_back(std::move(process));
  }
  const DWORD fallback_ms = fallback_seconds > 0 ? static_cast<DWORD>(fallback_seconds * 1000) : 0;
  if (raw.empty()) {
    ::Sleep(fallback_ms);
    return;
  }
  if (WaitForMultipleObjects(static_cast<DWORD>(raw.size()), raw.data(), FALSE,
                             blind ? fallback_ms : INFINITE) == WAIT_FAILED) {
    ::Sleep(fallback_ms);
  }
}

LocalTime Win32System::ToLocal(double epoch) {
  const FILETIME utc_ft = FileTimeFromEpoch(epoch);
  SYSTEMTIME utc{}, local{};
  FileTimeToSystemTime(&utc_ft, &utc);
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
  FILETIME local_ft{};
  SystemTimeToFileTime(&local, &local_ft);
  // The offset in whole minutes: the local reading minus the UTC reading of the same instant.
  const double diff = EpochFromFileTime(local_ft) - std::floor(epoch * 1000) / 1000;
  LocalTime t;
  t.year = local.wYear;
  t.month = local.wMonth;
  t.day = local.wDay;
  t.hour = local.wHour;
  t.minute = local.wMinute;
  t.second = local.wSecond;
  t.millisecond = local.wMilliseconds;
  t.offset_minutes = static_cast<int>(std::lround(diff / 60));
  return t;
}

bool Win32System::FileExists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<double> Win32System::ModifiedTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetAttributes(path, data)) return std::nullopt;
  return EpochFromFileTime(data.ftLastWriteTime);
}

std::optional<std::uint64_t> Win32System::FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetAttributes(path, data)) return std::nullopt;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void Win32System::RemoveFile(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

bool Win32System::RenameReplace(const std::string& from, const std::string& to) {
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void Win32System::AppendText(const std::string& path, const std::string& text) {
  Handle file(CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  DWORD written = 0;
  WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

bool Win32System::CreateDirectories(const std::string& path) {
  const std::wstring wpath = Wide(path);
  // Create each ancestor in turn; the ones that exist already (or cannot be made, like a drive root)
  // are passed over, and only the final folder decides.
  for (std::size_t i = 0; i <= wpath.size(); ++i) {
    if (i == wpath.size() || wpath[i] == L'\\' || wpath[i] == L'/') {
      if (i == 0) continue;
      CreateDirectoryW(wpath.substr(0, i).c_str(), nullptr);
    }
  }
  const DWORD attrs = GetFileAttributesW(wpath.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace vantrel::watchdog
