// The Win32 handle kinds for base::UniqueHandle: one small traits type each (the handle type, its empty
// value and the call that releases it), and scope guards for DCs. Windows only; both the system layer
// and the toolkit's Win32 backend use it.
#pragma once

#ifndef _WIN32
#error "base/win/unique_handle.h is for Windows builds only"
#endif

#include <windows.h>

#include <utility>

#include "base/unique_handle.h"

namespace vantrel::base::win {

using base::UniqueHandle;

// Kernel objects that use NULL for "none": mutexes, events, threads, processes, file mappings.
struct KernelHandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::CloseHandle(h); }
};
// Kernel objects that use INVALID_HANDLE_VALUE for "none": CreateFileW, CreateToolhelp32Snapshot.
struct FileHandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) { ::CloseHandle(h); }
};
// Folder change notifications from FindFirstChangeNotificationW, which have a closing call of their own.
struct ChangeNotificationTraits {
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) { ::FindCloseChangeNotification(h); }
};
struct MenuTraits {
  using Type = HMENU;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::DestroyMenu(h); }
};
struct IconTraits {
  using Type = HICON;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::DestroyIcon(h); }
};
struct HookTraits {
  using Type = HHOOK;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::UnhookWindowsHookEx(h); }
};
struct GdiObjectTraits {
  using Type = HGDIOBJ;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::DeleteObject(h); }
};
// Memory DCs from CreateCompatibleDC (DCs from GetDC are released with their window: WindowDC).
struct MemoryDCTraits {
  using Type = HDC;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::DeleteDC(h); }
};
struct RegKeyTraits {
  using Type = HKEY;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::RegCloseKey(h); }
};
struct ModuleTraits {
  using Type = HMODULE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::FreeLibrary(h); }
};

using UniqueKernelHandle = UniqueHandle<KernelHandleTraits>;
using UniqueFileHandle = UniqueHandle<FileHandleTraits>;
using UniqueChangeNotification = UniqueHandle<ChangeNotificationTraits>;
using UniqueMenu = UniqueHandle<MenuTraits>;
using UniqueIcon = UniqueHandle<IconTraits>;
using UniqueHook = UniqueHandle<HookTraits>;
using UniqueGdiObject = UniqueHandle<GdiObjectTraits>;
using UniqueMemoryDC = UniqueHandle<MemoryDCTraits>;
using UniqueRegKey = UniqueHandle<RegKeyTraits>;
using UniqueModule = UniqueHandle<ModuleTraits>;

// A DC obtained with GetDC(window) (window may be null for the screen), released with ReleaseDC.
class WindowDC {
 public:
  explicit WindowDC(HWND window) : window_(window), dc_(::GetDC(window)) {}
  ~WindowDC() {
    if (dc_ != nullptr) {
      ::ReleaseDC(window_, dc_);
    }
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;

  HDC Get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// Selects an object into a DC for the holder's lifetime and puts the previous one back.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
  ~SelectedObject() { (void)Restore(); }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

  // Whether the selection succeeded.
  explicit operator bool() const { return previous_ != nullptr && previous_ != HGDI_ERROR; }
  // Puts the previous object back now (a bitmap must not stay selected while its bits are read);
  // false when that fails. Later calls and the destructor do nothing.
  bool Restore() {
    if (!*this) {
      return true;
    }
    const HGDIOBJ back = ::SelectObject(dc_, std::exchange(previous_, nullptr));
    return back != nullptr && back != HGDI_ERROR;
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace vantrel::base::win
