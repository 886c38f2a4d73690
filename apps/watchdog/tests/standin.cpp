// A stand-in for Vantrel.exe in the supervisor's end-to-end tests. It behaves as the main program does
// towards the supervisor, steered by files beside it:
//   "spawn-supervisor"  present: starts "watchdog.exe -supervise" beside itself, as the main program
//                       does at every start;
//   "mode.txt"          "run" (the default), "crash <ms>" (ends with an access-violation status after
//                       <ms>) or "quit <ms>" (an orderly quit after <ms>);
//   "quit.request"      appears: an orderly quit now (the file is deleted).
// The files are looked for in the folder named by STANDIN_CONTROL_DIR instead when that is set.
// An orderly quit writes "clean-quit.flag" (local time, RFC 3339 to whole seconds) into "logs" of the
// data folder, found as the main program finds it, and ends with status 0. Like the main program it
// takes the single-instance lock (the mutex "Local\VantrelGui.Vantrel"); the holder has a hidden window
// of the class "VantrelGuiApp:Vantrel" that takes WM_ENDSESSION as an orderly quit, and a start that
// finds the lock taken hands over (recorded as "hand-over pid=<pid>") and ends with status 0 without
// the marker. Every start is recorded as "start pid=<pid> tick=<ms>" in "standin.log", every orderly
// quit as "orderly quit".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace {

std::wstring ExeDir() {
  wchar_t buf[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
  std::wstring path(buf, n);
  return path.substr(0, path.find_last_of(L"\\/"));
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void Append(const std::wstring& path, const std::string& text) {
  HANDLE f =
      CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(f);
}

std::string ReadSmall(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return "";
  char buf[256];
  DWORD got = 0;
  ReadFile(f, buf, sizeof(buf), &got, nullptr);
  CloseHandle(f);
  return std::string(buf, got);
}

std::wstring Env(const wchar_t* name) {
  wchar_t buf[MAX_PATH * 4];
  const DWORD n = GetEnvironmentVariableW(name, buf, static_cast<DWORD>(std::size(buf)));
  return n > 0 && n < std::size(buf) ? std::wstring(buf, n) : std::wstring();
}

std::wstring DataDir(const std::wstring& exe_dir) {
  if (Exists(exe_dir + L"\\config.json")) return exe_dir;
  std::wstring base = Env(L"LOCALAPPDATA");
  if (base.empty()) base = Env(L"APPDATA");
  return base + L"\\Vantrel";
}

std::wstring ControlDir(const std::wstring& exe_dir) {
  const std::wstring dir = Env(L"STANDIN_CONTROL_DIR");
  return dir.empty() ? exe_dir : dir;
}

void QuitInOrder(const std::wstring& exe_dir) {
  const std::wstring logs = DataDir(exe_dir) + L"\\logs";
  CreateDirectoryW(DataDir(exe_dir).c_str(), nullptr);
  CreateDirectoryW(logs.c_str(), nullptr);
  SYSTEMTIME t{};
  GetLocalTime(&t);
  TIME_ZONE_INFORMATION tz{};
  const DWORD kind = GetTimeZoneInformation(&tz);
  LONG bias = tz.Bias + (kind == TIME_ZONE_ID_DAYLIGHT ? tz.DaylightBias : 0);
  const int east = -bias;
  char stamp[64];
  if (east == 0) {
    std::snprintf(stamp, sizeof(stamp), "%04u-%02u-%02uT%02u:%02u:%02uZ", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
  } else {
    std::snprintf(stamp, sizeof(stamp), "%04u-%02u-%02uT%02u:%02u:%02u%c%02d:%02d", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond, east < 0 ? '-' : '+', std::abs(east) / 60,
                  std::abs(east) % 60);
  }
  const std::wstring marker = logs + L"\\clean-quit.flag";
  DeleteFileW(marker.c_str());
  Append(marker, stamp);
  Append(ControlDir(exe_dir) + L"\\standin.log", "orderly quit\n");
  ExitProcess(0);
}

std::wstring g_exe_dir;

LRESULT CALLBACK WndProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_ENDSESSION && w) QuitInOrder(g_exe_dir);
  if (m == WM_QUERYENDSESSION) return TRUE;
  return DefWindowProcW(h, m, w, l);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  g_exe_dir = ExeDir();
  const std::wstring dir = ControlDir(g_exe_dir);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &WndProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"VantrelGuiApp:Vantrel";
  RegisterClassExW(&wc);
  char line[96];
  std::snprintf(line, sizeof(line), "start pid=%lu tick=%llu\n", GetCurrentProcessId(),
                static_cast<unsigned long long>(GetTickCount64()));
  Append(dir + L"\\standin.log", line);
  // Held until the process ends.
  CreateMutexW(nullptr, FALSE, L"Local\\VantrelGui.Vantrel");
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    std::snprintf(line, sizeof(line), "hand-over pid=%lu\n", GetCurrentProcessId());
    Append(dir + L"\\standin.log", line);
    return 0;
  }
  CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);

  if (Exists(dir + L"\\spawn-supervisor")) {
    std::wstring cmd = L"\"" + g_exe_dir + L"\\watchdog.exe\" -supervise";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                       &pi)) {
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);  // never waited for
    }
  }

  const std::string mode = ReadSmall(dir + L"\\mode.txt");
  unsigned ms = 0;
  const bool crash = std::sscanf(mode.c_str(), "crash %u", &ms) == 1;
  const bool quit = !crash && std::sscanf(mode.c_str(), "quit %u", &ms) == 1;
  const ULONGLONG start = GetTickCount64();
  const std::wstring request = dir + L"\\quit.request";
  for (;;) {
    if (Exists(request)) {
      DeleteFileW(request.c_str());
      QuitInOrder(g_exe_dir);
    }
    if ((crash || quit) && GetTickCount64() - start >= ms) {
      if (quit) QuitInOrder(g_exe_dir);
      TerminateProcess(GetCurrentProcess(), 0xC0000005);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
}
