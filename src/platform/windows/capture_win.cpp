// Screen capture and overlay window operations over user32, gdi32 and dwmapi (bound by name: older
// systems and Wine may lack some of its functions). Every DC, bitmap and selection is held by an owner
// from base/win/unique_handle.h, so each way out releases what was acquired, in reverse order.
#include <windows.h>

#include <string>

#include "base/win/unique_handle.h"
#include "platform/capture.h"

namespace vantrel::platform {
namespace {

using base::win::SelectedObject;
using base::win::UniqueGdiObject;
using base::win::UniqueMemoryDC;
using base::win::WindowDC;

base::Error SysError(const std::string& step) { return base::Error::FromWin32(step, "", GetLastError()); }

FARPROC Dwm(const char* name) {
  static const HMODULE dwm = LoadLibraryW(L"dwmapi.dll");  // kept for the life of the process
  return dwm ? GetProcAddress(dwm, name) : nullptr;
}

}  // namespace

std::optional<PixelRect> WindowRect(void* hwnd) {
  if (hwnd == nullptr) return std::nullopt;
  RECT r{};
  if (!GetWindowRect(static_cast<HWND>(hwnd), &r)) return std::nullopt;
  if (r.right <= r.left || r.bottom <= r.top) return std::nullopt;
  return PixelRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

base::Result<RgbaImage> CaptureRect(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) {
    return base::Error("capture: invalid size " + std::to_string(w) + "x" + std::to_string(h));
  }
  WindowDC screen(nullptr);
  if (!screen) return SysError("capture: get screen dc");
  UniqueMemoryDC mem(CreateCompatibleDC(screen.Get()));
  if (!mem) return SysError("capture: create memory dc");
  UniqueGdiObject bitmap(CreateCompatibleBitmap(screen.Get(), w, h));
  if (!bitmap) return SysError("capture: create bitmap");
  {
    SelectedObject selected(mem.Get(), bitmap.Get());
    if (!selected) return SysError("capture: select bitmap");
    if (!BitBlt(mem.Get(), 0, 0, w, h, screen.Get(), x, y, SRCCOPY)) {
      return SysError("capture: bitblt " + std::to_string(x) + "," + std::to_string(y) + " " +
                      std::to_string(w) + "x" + std::to_string(h));
    }
    if (!selected.Restore()) return base::Error("capture: deselect bitmap failed");
  }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;  // top row first
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  RgbaImage out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  if (GetDIBits(mem.Get(), static_cast<HBITMAP>(bitmap.Get()), 0, static_cast<UINT>(h), out.pixels.data(),
                &bi, DIB_RGB_COLORS) == 0) {
    return SysError("capture: getdibits");
  }
  // The system's order is blue, green, red, unused.
  for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
    std::swap(out.pixels[i], out.pixels[i + 2]);
    out.pixels[i + 3] = 255;
  }
  return out;
}

std::optional<Rgb> ScreenPixel(int x, int y) {
  WindowDC screen(nullptr);
  if (!screen) return std::nullopt;
  const COLORREF c = GetPixel(screen.Get(), x, y);
  if (c == CLR_INVALID) return std::nullopt;
  return Rgb{GetRValue(c), GetGValue(c), GetBValue(c)};
}

void PrepareOverlayWindow(void* hwnd) {
  if (hwnd == nullptr) return;
  using SetAttrFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  static const auto set = reinterpret_cast<SetAttrFn>(reinterpret_cast<void*>(Dwm("DwmSetWindowAttribute")));
  if (set == nullptr) return;
  const DWORD no_round = 1;            // DWMWCP_DONOTROUND
  const DWORD no_border = 0xFFFFFFFE;  // DWMWA_COLOR_NONE
  (void)set(static_cast<HWND>(hwnd), 33 /* DWMWA_WINDOW_CORNER_PREFERENCE */, &no_round, sizeof no_round);
  (void)set(static_cast<HWND>(hwnd), 34 /* DWMWA_BORDER_COLOR */, &no_border, sizeof no_border);
}

void FlushDwm() {
  using FlushFn = HRESULT(WINAPI*)();
  static const auto flush = reinterpret_cast<FlushFn>(reinterpret_cast<void*>(Dwm("DwmFlush")));
  if (flush != nullptr) (void)flush();
}

}  // namespace vantrel::platform
