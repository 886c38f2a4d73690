/*
 * Implements the Window interface on a Win32 window whose content is drawn in software. Input
 * messages are converted to units and queued in the renderer, and each one asks for a redraw;
 * Present then renders into `frame_`, copies that into a DIB section and shows it. Opaque windows
 * are painted through WM_PAINT, transparent ones through a posted message and UpdateLayeredWindow.
 * The native handle is set while the window is being created and cleared in WM_DESTROY, so methods
 * test it before use. DPI awareness has to be set before the first size is measured.
 */
#include "gui/win32/win32_window.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "base/utf.h"
#include "gui/dpi.h"
#include "gui/headless/headless_window.h"
#include "gui/win32/dark_caption.h"

#include <windows.h>

#include <imm.h>
#include <windowsx.h>

#include "base/win/unique_handle.h"

namespace vantrel::gui::win32 {
namespace {

constexpr wchar_t kClassName[] = L"VantrelGuiWindow";
// Stands in for WM_PAINT on transparent windows, whose content goes to the screen through
// UpdateLayeredWindow.
constexpr UINT kRedrawMessage = WM_APP + 0x4A1;

// Win32 functions newer than the oldest import libraries are bound by name at first use.
template <typename Fn>
Fn User32(const char* name) {
  // The result is null where the system lacks the function, so callers test it and have a
  // fallback. user32 is not loaded here, only looked up.
  static HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

// Puts the input method's composition window at the caret (client pixels). imm32 is bound by name.
void PlaceComposition(HWND hwnd, int x, int y) {
  using GetFn = HIMC(WINAPI*)(HWND);
  using SetFn = BOOL(WINAPI*)(HIMC, LPCOMPOSITIONFORM);
  using RelFn = BOOL(WINAPI*)(HWND, HIMC);
  // Loaded once and kept for the life of the process, since the function pointers below are cached
  // too.
  static HMODULE imm = LoadLibraryW(L"imm32.dll");
  if (!imm) return;
  static auto get = reinterpret_cast<GetFn>(reinterpret_cast<void*>(GetProcAddress(imm, "ImmGetContext")));
  static auto set =
      reinterpret_cast<SetFn>(reinterpret_cast<void*>(GetProcAddress(imm, "ImmSetCompositionWindow")));
  static auto rel =
      reinterpret_cast<RelFn>(reinterpret_cast<void*>(GetProcAddress(imm, "ImmReleaseContext")));
  if (!get || !set || !rel) return;
  HIMC himc = get(hwnd);
  if (!himc) return;
  COMPOSITIONFORM cf{};
  cf.dwStyle = CFS_POINT;
  cf.ptCurrentPos = {x, y};
  set(himc, &cf);
  // Every context obtained must be given back to the same window.
  rel(hwnd, himc);
}

// The frame's pixels as the system takes them: a DIB section selected into a memory DC.
class Gdi {
 public:
  void Reset() {
    selected_.reset();  // the DC's own bitmap goes back in before ours is deleted
    bmp_.Reset();
    dc_.Reset();
    bits_ = nullptr, w_ = h_ = 0;
  }
  // A top-down 32-bit DIB section of w × h selected into a memory DC.
  bool Ensure(int w, int h) {
    // At an unchanged size the bitmap and its pixels stay, so a repaint with nothing newly drawn
    // can copy them again.
    if (w == w_ && h == h_ && dc_) return true;
    Reset();
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    dc_.Reset(CreateCompatibleDC(nullptr));
    if (!dc_) return false;
    // The pixel memory belongs to the bitmap, so `bits_` is valid only until the next Reset.
    bmp_.Reset(CreateDIBSection(dc_.Get(), &bi, DIB_RGB_COLORS, &bits_, nullptr, 0));
    if (!bmp_) {
      Reset();
      return false;
    }
    selected_.emplace(dc_.Get(), bmp_.Get());
    w_ = w, h_ = h;
    return true;
  }
  HDC dc() const { return dc_.Get(); }
  void* bits() const { return bits_; }

 private:
  // Declared so that they go in reverse: the selection first, then the bitmap, then the DC.
  base::win::UniqueMemoryDC dc_;
  base::win::UniqueGdiObject bmp_;
  std::optional<base::win::SelectedObject> selected_;
  void* bits_ = nullptr;
  int w_ = 0, h_ = 0;
};

// GetKeyState reports the keys as of the message being handled, not as of this instant, so
// modifiers match their event even when the queue lags. The high bit means the key is down.
Modifiers CurrentModifiers() {
  return {(GetKeyState(VK_SHIFT) & 0x8000) != 0, (GetKeyState(VK_CONTROL) & 0x8000) != 0,
          (GetKeyState(VK_MENU) & 0x8000) != 0,
          (GetKeyState(VK_LWIN) & 0x8000) != 0 || (GetKeyState(VK_RWIN) & 0x8000) != 0};
}

// Gives an empty string when the clipboard is busy or holds no text. The clipboard owns the
// handle, so it is unlocked but not freed.
std::string ClipboardGet(HWND hwnd) {
  std::string out;
  if (!OpenClipboard(hwnd)) return out;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
      out = base::Narrow(p);
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return out;
}

void ClipboardSet(HWND hwnd, const std::string& text) {
  std::wstring w = base::Wide(text);
  if (!OpenClipboard(hwnd)) return;
  EmptyClipboard();
  // The clipboard needs movable memory and a terminator: "abc" takes 4 * 2 = 8 bytes.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (w.size() + 1) * sizeof(wchar_t));
  if (mem) {
    if (void* p = GlobalLock(mem)) {
      std::memcpy(p, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
      GlobalUnlock(mem);
      // On success the system owns the memory and it must not be freed; on failure it is still
      // ours.
      if (!SetClipboardData(CF_UNICODETEXT, mem)) GlobalFree(mem);
    } else {
      GlobalFree(mem);
    }
  }
  CloseClipboard();
}

class Win32Window : public Window {
 public:
  explicit Win32Window(WindowOptions opts);
  ~Win32Window() override { Destroy(); }

  void Show() override {
    if (hwnd_) ShowWindow(hwnd_, opts_.non_activating ? SW_SHOWNOACTIVATE : SW_SHOW);
    RequestRedraw();
  }
  void ShowNoActivate() override {
    if (hwnd_) ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    RequestRedraw();
  }
  void Hide() override {
    if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
  }
  void Destroy() override {
    if (hwnd_) DestroyWindow(hwnd_);  // WM_DESTROY saves the geometry and tells the listeners
  }
  bool IsVisible() const override { return hwnd_ && IsWindowVisible(hwnd_); }
  bool IsDestroyed() const override { return destroyed_; }
  void RequestRedraw() override {
    renderer_.Invalidate();
    if (!hwnd_) return;
    if (opts_.transparent) {
      // Requests collapse into one pending message. If posting fails the flag stays false, so the
      // next request tries again.
      if (!redraw_posted_) redraw_posted_ = PostMessageW(hwnd_, kRedrawMessage, 0, 0) != 0;
    } else {
      InvalidateRect(hwnd_, nullptr, FALSE);
    }
  }
  void SetIgnoreMouse(bool ignore) override {
    opts_.ignore_mouse = ignore;
    if (!hwnd_) return;
    LONG_PTR ex = GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
    // The style is changed only for layered windows; an opaque window relies on its answer to
    // WM_NCHITTEST.
    if (opts_.transparent)
      ex = ignore ? (ex | WS_EX_TRANSPARENT) : (ex & ~static_cast<LONG_PTR>(WS_EX_TRANSPARENT));
    SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, ex);
  }
  void* NativeHandle() const override { return hwnd_; }
  // The client area on the screen, in units, without the frame. This is also what gets saved as
  // geometry, and the constructor places the client area from it.
  Rect Bounds() const override {
    if (!hwnd_) return {};
    RECT rc;
    GetClientRect(hwnd_, &rc);
    POINT tl{0, 0};
    ClientToScreen(hwnd_, &tl);
    return {ToUnits(tl.x, scale_), ToUnits(tl.y, scale_), ToUnits(rc.right, scale_),
            ToUnits(rc.bottom, scale_)};
  }
  float Scale() const override { return scale_; }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  void Present(HDC paint_dc);
  Point ClientPoint(LPARAM lp) const {
    // The signed macros matter: while the mouse is captured, a position left of or above the
    // client area is negative.
    return {ToUnits(GET_X_LPARAM(lp), scale_), ToUnits(GET_Y_LPARAM(lp), scale_)};
  }
  void Input(InputEvent e) {
    renderer_.Queue(std::move(e));
    RequestRedraw();
  }
  // Used both for creating the window and for computing its frame, so the two agree on how thick
  // the borders are.
  DWORD Style() const {
    if (opts_.frameless) return WS_POPUP;
    DWORD s = WS_OVERLAPPEDWINDOW;
    if (!opts_.resizable) s &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
    return s;
  }
  DWORD ExStyle() const {
    DWORD ex = 0;
    if (opts_.always_on_top) ex |= WS_EX_TOPMOST;
    if (opts_.transparent) ex |= WS_EX_LAYERED;
    if (opts_.transparent && opts_.ignore_mouse) ex |= WS_EX_TRANSPARENT;
    if (opts_.non_activating) ex |= WS_EX_NOACTIVATE;
    if (opts_.hide_from_taskbar) ex |= WS_EX_TOOLWINDOW;
    return ex;
  }
  // Outer window size for a content size in pixels at `dpi`.
  SIZE OuterSize(int w, int h, unsigned dpi) const {
    RECT rc{0, 0, w, h};
    using AdjustFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static auto adjust = User32<AdjustFn>("AdjustWindowRectExForDpi");
    if (adjust) {
      adjust(&rc, Style(), FALSE, ExStyle(), dpi);
    } else {
      // Without the per-DPI function the frame is measured at the system's DPI, whatever `dpi`
      // says.
      AdjustWindowRectEx(&rc, Style(), FALSE, ExStyle());
    }
    return {rc.right - rc.left, rc.bottom - rc.top};
  }

  HWND hwnd_ = nullptr;
  float scale_ = 1;
  bool destroyed_ = false;
  bool redraw_posted_ = false;
  // True while a WM_MOUSELEAVE is on order.
  bool tracking_ = false;
  // The first half of a character that arrives as two WM_CHAR messages, or 0.
  wchar_t high_surrogate_ = 0;
  std::optional<bool> caption_dark_;  // the caption's theme as last asked for
  FrameRenderer renderer_;
  // The last rendered pixels, kept between frames so that a new DIB section can be filled without
  // rendering again.
  Bitmap frame_;
  Gdi gdi_;
};

Win32Window::Win32Window(WindowOptions opts) : Window(std::move(opts)) {
  // Comes first, because the metrics and DPI read below depend on the process's awareness.
  EnablePerMonitorDpi();
  // A window class is registered once per process, so all windows share this static.
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &Win32Window::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc);
  }();
  (void)atom;
  const unsigned dpi = DpiOf(nullptr);
  scale_ = ScaleForDpi(dpi);
  // Position and size in units: remembered geometry, else the options (centred when no position).
  const float vx = ToUnits(GetSystemMetrics(SM_XVIRTUALSCREEN), scale_);
  // The virtual screen is the rectangle around all monitors; its origin can be negative when one
  // lies left of or above the primary.
  const float vy = ToUnits(GetSystemMetrics(SM_YVIRTUALSCREEN), scale_);
  const float vw = ToUnits(GetSystemMetrics(SM_CXVIRTUALSCREEN), scale_);
  const float vh = ToUnits(GetSystemMetrics(SM_CYVIRTUALSCREEN), scale_);
  Rect want{0, 0, std::max(opts_.size.w, opts_.min_size.w), std::max(opts_.size.h, opts_.min_size.h)};
  if (opts_.position) {
    want.x = opts_.position->x, want.y = opts_.position->y;
  } else {
    // Half the screen minus half the window: 1280 units of screen and a width of 800 give 640 -
    // 400 = 240.
    want.x = ToUnits(GetSystemMetrics(SM_CXSCREEN), scale_) / 2 - want.w / 2;
    want.y = ToUnits(GetSystemMetrics(SM_CYSCREEN), scale_) / 2 - want.h / 2;
  }
  // Remembered geometry, when there is a usable one, wins over both the position and the size of
  // the options.
  if (auto saved = FitGeometry(LoadGeometry(opts_.geometry_dir, opts_.geometry_key), opts_.min_size,
                               {{vx, vy, vw, vh}})) {
    want = *saved;
  }
  const SIZE outer = OuterSize(ToPixels(want.w, scale_), ToPixels(want.h, scale_), dpi);
  RECT frame{0, 0, 0, 0};
  // Adjusting an empty rectangle leaves the border offsets in left and top, zero or negative.
  // Adding them moves the outer corner so that the client area starts at `want`.
  AdjustWindowRectEx(&frame, Style(), FALSE, ExStyle());
  hwnd_ = CreateWindowExW(ExStyle(), kClassName, base::Wide(opts_.title).c_str(), Style(),
                          ToPixels(want.x, scale_) + frame.left, ToPixels(want.y, scale_) + frame.top,
                          outer.cx, outer.cy, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  // The object then lives on without a native window: no opened notice is sent, and the methods
  // above find a null handle.
  if (!hwnd_) return;
  // The window may sit on a monitor with another scale than the system's.
  const unsigned wdpi = DpiOf(hwnd_);
  if (wdpi != dpi) {
    scale_ = ScaleForDpi(wdpi);
    const SIZE o2 = OuterSize(ToPixels(want.w, scale_), ToPixels(want.h, scale_), wdpi);
    // Only the size is corrected; the position stays as created.
    SetWindowPos(hwnd_, nullptr, 0, 0, o2.cx, o2.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The callbacks read `hwnd_` at each use, and the renderer that holds them is a member, so the
  // captured `this` outlives them.
  renderer_.ui().SetClipboard(
      {[this] { return ClipboardGet(hwnd_); }, [this](const std::string& s) { ClipboardSet(hwnd_, s); }});
  NotifyOpened();
  if (!opts_.start_hidden) Show();
}

LRESULT CALLBACK Win32Window::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Messages arrive before CreateWindowExW returns, so the object is tied to its handle here, from
  // the pointer passed as the last creation argument.
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    auto* self = static_cast<Win32Window*>(cs->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Covers messages that come before WM_NCCREATE and those after WM_DESTROY has cleared the
  // pointer.
  if (self == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->Handle(msg, wp, lp);
}

LRESULT Win32Window::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint also marks the area as valid; without it the system would keep sending
      // WM_PAINT.
      HDC dc = BeginPaint(hwnd_, &ps);
      Present(dc);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case kRedrawMessage:
      // Cleared before drawing, so a request made during Present posts a new message instead of
      // being lost.
      redraw_posted_ = false;
      Present(nullptr);
      return 0;
    case WM_ERASEBKGND:
      // Claims the background is erased, since Present covers the whole client area; erasing first
      // would flicker.
      return 1;
    case WM_SIZE:
      // A frameless opaque window with round corners is cut to shape; transparent ones get their
      // shape from the alpha channel instead.
      if (opts_.frameless && !opts_.transparent && opts_.corner_radius > 0) {
        // The region takes the corner's full diameter: a radius of 8 at scale 1.5 gives 24 pixels.
        // The region leaves out its right and bottom edges, hence the + 1 on both.
        const int d = ToPixels(2 * opts_.corner_radius, scale_);
        base::win::UniqueGdiObject rgn(CreateRoundRectRgn(0, 0, LOWORD(lp) + 1, HIWORD(lp) + 1, d, d));
        if (rgn && SetWindowRgn(hwnd_, static_cast<HRGN>(rgn.Get()), TRUE))
          rgn.Release();  // the system owns it now
      }
      RequestRedraw();
      break;
    case WM_DPICHANGED: {
      // Set before the resize, because SetWindowPos sends WM_SIZE at once and that handler uses
      // the scale.
      scale_ = ScaleForDpi(HIWORD(wp));
      const RECT* r = reinterpret_cast<const RECT*>(lp);
      SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      RequestRedraw();
      return 0;
    }
    case WM_GETMINMAXINFO: {
      if (opts_.min_size.w > 0 || opts_.min_size.h > 0) {
        auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
        // Windows limits the outer size, so the minimum content size is converted with the frame
        // added.
        SIZE o =
            OuterSize(ToPixels(opts_.min_size.w, scale_), ToPixels(opts_.min_size.h, scale_), DpiOf(hwnd_));
        mm->ptMinTrackSize = {o.cx, o.cy};
      }
      return 0;
    }
    case WM_NCHITTEST:
      if (opts_.ignore_mouse) return HTTRANSPARENT;
      break;
    case WM_MOUSEACTIVATE:
      if (opts_.non_activating) return MA_NOACTIVATE;
      break;
    case WM_MOUSEMOVE:
      if (!tracking_) {
        // Each request yields a single WM_MOUSELEAVE, so tracking is armed again on the first move
        // after the mouse has left.
        TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, hwnd_, 0};
        tracking_ = TrackMouseEvent(&tme) != 0;
      }
      Input(InputEvent::Move(ClientPoint(lp)));
      return 0;
    case WM_MOUSELEAVE:
      tracking_ = false;
      Input({InputEvent::Type::kPointerLeave});
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Keeps moves and the release coming here even when the button is let go outside the window.
      SetCapture(hwnd_);
      {
        InputEvent e = InputEvent::Down(ClientPoint(lp));
        e.mods = CurrentModifiers();
        Input(e);
      }
      return 0;
    case WM_LBUTTONUP:
      ReleaseCapture();
      Input(InputEvent::Up(ClientPoint(lp)));
      return 0;
    case WM_MOUSEWHEEL: {
      // Wheel messages carry screen coordinates, unlike the other mouse messages here. One notch
      // of 120 becomes 1.0, and a fine wheel's 60 becomes 0.5.
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ScreenToClient(hwnd_, &pt);
      Input(InputEvent::Wheel({ToUnits(pt.x, scale_), ToUnits(pt.y, scale_)},
                              static_cast<float>(GET_WHEEL_DELTA_WPARAM(wp)) / WHEEL_DELTA));
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      const int code = static_cast<int>(wp);
      Input(InputEvent::KeyDown(KeyOfCode(code), CurrentModifiers(), code));
      // Goes on to DefWindowProcW, so that system keys such as Alt+F4 keep working.
      break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const int code = static_cast<int>(wp);
      Input(InputEvent::KeyUp(KeyOfCode(code), CurrentModifiers(), code));
      break;
    }
    case WM_CHAR: {
      const wchar_t c = static_cast<wchar_t>(wp);
      // Characters beyond U+FFFF come in two halves: U+1F600 arrives as D83D, then DE00. The first
      // is held back so that both are converted to UTF-8 together.
      if (c >= 0xD800 && c <= 0xDBFF) {
        high_surrogate_ = c;
        return 0;
      }
      if (c < 0x20 || c == 0x7F) return 0;  // control characters arrive as key presses
      std::wstring s;
      if (c >= 0xDC00 && c <= 0xDFFF && high_surrogate_) s.push_back(high_surrogate_);
      s.push_back(c);
      high_surrogate_ = 0;
      Input(InputEvent::Text(base::Narrow(s)));
      return 0;
    }
    case WM_CLOSE:
      // Returning 0 skips the default handling, which would destroy the window right away.
      RequestClose();
      return 0;
    case WM_DESTROY: {
      (void)SaveGeometry(opts_.geometry_dir, opts_.geometry_key, Bounds());
      destroyed_ = true;
      // The order matters: the geometry is read through `hwnd_` before it is cleared, and
      // listeners are told last, when the object already counts as destroyed.
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      // The pixels go back at once: the owner may keep a closed window's object until it opens again.
      frame_ = Bitmap();
      gdi_.Reset();
      NotifyClosed();
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

void Win32Window::Present(HDC paint_dc) {
  RECT rc;
  GetClientRect(hwnd_, &rc);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  // A minimized window has an empty client area and nothing to draw.
  if (w <= 0 || h <= 0) return;
  // The title bar follows the content's theme; the frame is repainted when it changes.
  if (!opts_.frameless && caption_dark_ != theme_.dark) {
    caption_dark_ = theme_.dark;
    if (SetDarkCaption(hwnd_, theme_.dark)) {
      RedrawWindow(hwnd_, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    }
  }
  const bool drew = renderer_.Render(frame_, w, h, scale_, theme_, view_, opts_.transparent,
                                     opts_.frameless ? opts_.corner_radius : 0);
  if (drew) {
    if (auto caret = renderer_.ui().CaretRect()) {
      PlaceComposition(hwnd_, ToPixels(caret->x, scale_), ToPixels(caret->y, scale_));
    }
  }
  // Worked out before Ensure, which makes the bits non-null.
  const bool fresh_dib = !gdi_.bits() || frame_.width() != w || frame_.height() != h;
  if (!gdi_.Ensure(w, h)) return;
  // Rows of 32-bit pixels need no padding, so one copy does it: 800 by 600 is 1,920,000 bytes.
  if (drew || fresh_dib) std::memcpy(gdi_.bits(), frame_.data(), static_cast<std::size_t>(w) * h * 4);
  if (opts_.transparent) {
    if (!drew && !fresh_dib) return;  // nothing changed on screen
    RECT wr;
    GetWindowRect(hwnd_, &wr);
    // The window's current corner is passed back as the destination, so the update changes its
    // pixels without moving it.
    POINT dst{wr.left, wr.top}, src{0, 0};
    SIZE size{w, h};
    // Uses the per-pixel alpha alone: the constant alpha is at its full 255, and AC_SRC_ALPHA
    // expects premultiplied colours.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const base::win::WindowDC screen(nullptr);
    UpdateLayeredWindow(hwnd_, screen.Get(), &dst, &size, gdi_.dc(), &src, 0, &bf, ULW_ALPHA);
    return;
  }
  if (paint_dc) BitBlt(paint_dc, 0, 0, w, h, gdi_.dc(), 0, 0, SRCCOPY);
}

}  // namespace

// Runs once per process. Where the per-monitor call is missing or refused, it falls back to plain
// system awareness.
void EnablePerMonitorDpi() {
  static const bool done = [] {
    using SetCtxFn = BOOL(WINAPI*)(HANDLE);
    if (auto set = User32<SetCtxFn>("SetProcessDpiAwarenessContext")) {
      // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
      if (set(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)))) return true;
    }
    using SetAwareFn = BOOL(WINAPI*)();
    if (auto aware = User32<SetAwareFn>("SetProcessDPIAware")) aware();
    return true;
  }();
  (void)done;
}

// Tries the window's own DPI, then the system's, then the screen DC's, and finally kBaseDpi. A
// null `hwnd` asks for the system value.
unsigned DpiOf(void* hwnd) {
  using ForWindowFn = UINT(WINAPI*)(HWND);
  using ForSystemFn = UINT(WINAPI*)();
  static auto for_window = User32<ForWindowFn>("GetDpiForWindow");
  static auto for_system = User32<ForSystemFn>("GetDpiForSystem");
  UINT dpi = 0;
  if (hwnd && for_window) dpi = for_window(static_cast<HWND>(hwnd));
  if (dpi == 0 && for_system) dpi = for_system();
  if (dpi == 0) {
    const base::win::WindowDC screen(nullptr);
    dpi = static_cast<UINT>(GetDeviceCaps(screen.Get(), LOGPIXELSX));
  }
  return dpi ? dpi : kBaseDpi;
}

}  // namespace vantrel::gui::win32

namespace vantrel::gui {

// Returns an object even when the native window could not be created; NativeHandle() is then null.
std::unique_ptr<Window> NewWindow(WindowOptions opts) {
  return std::make_unique<win32::Win32Window>(std::move(opts));
}

}  // namespace vantrel::gui
