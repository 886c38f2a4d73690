/*
 * Puts the application's tray icons into the notification area and turns their callback messages
 * into clicks or a popup menu. Each Win32Tray registers itself with the host under a numeric id,
 * and the shell sends that id back with every message, so OnTrayMessage can find the tray it
 * belongs to. The list of trays has its own mutex, and the temporary notification icon has another
 * that it shares with its removal timer. Menu and icon building at the end are free functions
 * without shared state.
 */
#include "gui/win32/tray_host.h"

#include <shellapi.h>

#include <chrono>

#include "base/timer.h"
#include "base/utf.h"
#include "gui/fit_text.h"
#include "gui/tray_callback.h"
#include "gui/win32/app_win32.h"

namespace vantrel::gui::win32 {
namespace {

// Must differ from the ids of real trays, which CreateTray counts up from 1, because the shell
// tells icons of one window apart by id.
constexpr UINT kTempTrayId = 0xFFFF;
constexpr auto kTempTrayLife = std::chrono::seconds(15);

HICON DefaultAppIcon() {
  // Icons loaded from resources are shared: they are never destroyed.
  if (HICON h = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1))) return h;
  return LoadIconW(nullptr, IDI_APPLICATION);
}

// Expects a zeroed `nid`: each copy stops one character short of its array, and the zero left
// there ends the string. An empty body becomes a space because the shell takes an empty szInfo as
// a request to remove the balloon.
void FillBalloon(NOTIFYICONDATAW& nid, const Notification& n) {
  const std::wstring title = FitText(n.title, std::size(nid.szInfoTitle));
  const std::wstring body = FitText(n.body.empty() ? std::string(" ") : n.body, std::size(nid.szInfo));
  wcsncpy(nid.szInfoTitle, title.c_str(), std::size(nid.szInfoTitle) - 1);
  wcsncpy(nid.szInfo, body.c_str(), std::size(nid.szInfo) - 1);
  nid.dwInfoFlags = NIIF_INFO;
  nid.uTimeout = 10000;
}

// Fills the icon and tooltip of `nid`; the icon lives as long as the returned holder.
base::win::UniqueIcon FillLook(NOTIFYICONDATAW& nid, Tray& tray) {
  base::win::UniqueIcon icon =
      IconFromBitmap(tray.image(), GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
  nid.hIcon = icon.Get();
  const std::wstring tip = FitText(tray.tooltip(), std::size(nid.szTip));
  wcsncpy(nid.szTip, tip.c_str(), std::size(nid.szTip) - 1);
  return icon;
}

}  // namespace

// The icon that carries a notification when the application has no tray icon; removed a while later
// by a timer that may outlive the host (hence shared).
struct TempIcon {
  std::mutex mu;
  HWND hwnd = nullptr;
  bool added = false;
  // Counts notifications, so that a timer can tell whether a newer one has since taken over the
  // icon.
  unsigned generation = 0;

  // The caller holds `mu`. A second call does nothing, so the timer and RemoveTempIcon may come in
  // either order.
  void RemoveLocked() {
    if (!added) return;
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof(nid);
    nid.hWnd = hwnd;
    nid.uID = kTempTrayId;
    Shell_NotifyIconW(NIM_DELETE, &nid);
    added = false;
  }
};

// Ties one Tray to one shell icon. Registration lasts as long as the object, while the shell icon
// comes and goes with Add and Remove.
class Win32Tray : public internal::NativeTray {
 public:
  Win32Tray(TrayHost& host, Tray& tray, UINT uid) : host_(host), tray_(tray), uid_(uid) {
    host_.Register(uid_, this);
  }
  ~Win32Tray() override { host_.Unregister(uid_); }

  base::Status Add() override {
    NOTIFYICONDATAW nid = Data(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
    nid.uCallbackMessage = kTrayMessage;
    const base::win::UniqueIcon icon = FillLook(nid, tray_);
    // After an Explorer restart the icon is gone; if it is somehow still there, update it in place.
    if (!Shell_NotifyIconW(NIM_ADD, &nid) && !Shell_NotifyIconW(NIM_MODIFY, &nid)) {
      return base::Error("the notification area refused the icon");
    }
    // The version belongs to the icon, so it is set again after each add. Version 4 packs the
    // callback parameters differently, and the stored result tells the decoder which layout to
    // expect.
    NOTIFYICONDATAW ver = Data(0);
    ver.uVersion = NOTIFYICON_VERSION_4;
    version4_.store(Shell_NotifyIconW(NIM_SETVERSION, &ver) != FALSE);
    return {};
  }

  base::Status Update() override {
    NOTIFYICONDATAW nid = Data(NIF_ICON | NIF_TIP | NIF_SHOWTIP);
    const base::win::UniqueIcon icon = FillLook(nid, tray_);
    if (!Shell_NotifyIconW(NIM_MODIFY, &nid)) return base::Error("the notification area refused the change");
    return {};
  }

  void Remove() override {
    NOTIFYICONDATAW nid = Data(0);
    Shell_NotifyIconW(NIM_DELETE, &nid);
  }

  base::Status ShowBalloon(const Notification& n) override {
    NOTIFYICONDATAW nid = Data(NIF_INFO);
    FillBalloon(nid, n);
    if (!Shell_NotifyIconW(NIM_MODIFY, &nid)) return base::Error("the notification area refused the balloon");
    return {};
  }

  Tray& tray() { return tray_; }
  bool v4() const { return version4_.load(); }

 private:
  // Window and id together identify the icon to the shell, and `flags` names the fields it should
  // read. Deleting and setting the version need no such fields, hence 0.
  NOTIFYICONDATAW Data(UINT flags) const {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof(nid);
    nid.hWnd = host_.window_.hwnd();
    nid.uID = uid_;
    nid.uFlags = flags;
    return nid;
  }

  TrayHost& host_;
  Tray& tray_;
  const UINT uid_;
  std::atomic<bool> version4_{false};
};

TrayHost::TrayHost(const WindowHost& window) : window_(window), temp_(std::make_shared<TempIcon>()) {}

TrayHost::~TrayHost() { RemoveTempIcon(); }

std::unique_ptr<internal::NativeTray> TrayHost::CreateTray(Tray& tray) {
  return std::make_unique<Win32Tray>(*this, tray, next_id_.fetch_add(1));
}

void TrayHost::Register(UINT uid, Win32Tray* t) {
  std::lock_guard<std::mutex> lock(mu_);
  trays_.emplace_back(uid, t);
}

void TrayHost::Unregister(UINT uid) {
  std::lock_guard<std::mutex> lock(mu_);
  std::erase_if(trays_, [uid](const auto& e) { return e.first == uid; });
}

// Taking the icon away here leaves a pending timer nothing to do: it finds `added` false.
void TrayHost::RemoveTempIcon() {
  std::lock_guard<std::mutex> lock(temp_->mu);
  temp_->RemoveLocked();
  temp_->hwnd = nullptr;
}

base::Status TrayHost::ShowWithoutTray(const Notification& n) {
  HWND h = window_.hwnd();
  if (!h) return base::Error("the application has no window yet");
  std::lock_guard<std::mutex> lock(temp_->mu);
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof(nid);
  nid.hWnd = h;
  nid.uID = kTempTrayId;
  // A notification that arrives while the icon is still up reuses it and only replaces the
  // balloon.
  if (!temp_->added) {
    nid.uFlags = NIF_MESSAGE | NIF_ICON;
    nid.uCallbackMessage = kTrayMessage;
    nid.hIcon = DefaultAppIcon();
    if (!Shell_NotifyIconW(NIM_ADD, &nid)) return base::Error("the notification area refused the icon");
    temp_->hwnd = h;
    temp_->added = true;
  }
  nid.uFlags = NIF_INFO;
  FillBalloon(nid, n);
  const bool ok = Shell_NotifyIconW(NIM_MODIFY, &nid);
  // Each notification restarts the icon's life. With one at 0 s and another at 10 s, the timer at
  // 15 s holds generation 1, sees 2 and leaves the icon; the one at 25 s removes it. This also
  // runs when the balloon was refused, so the icon just added does not stay behind.
  const unsigned gen = ++temp_->generation;
  std::weak_ptr<TempIcon> weak = temp_;
  base::TimerService::Shared().After(
      kTempTrayLife,
      [weak, gen] {
        if (auto t = weak.lock()) {
          std::lock_guard<std::mutex> l(t->mu);
          if (t->generation == gen) t->RemoveLocked();
        }
      },
      "gui.tempTrayIcon");
  if (!ok) return base::Error("the notification area refused the balloon");
  return {};
}

void TrayHost::OnTrayMessage(WPARAM w, LPARAM l) {
  Win32Tray* target = nullptr;
  std::optional<TrayCallback> callback;
  {
    // The lock covers only the lookup. Click handlers and the menu run after it is released, since
    // creating or destroying a tray from them takes the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<TrayIconLayout> icons;
    icons.reserve(trays_.size());
    // Icons may differ in whether version 4 was accepted, so the decoder gets the layout of each
    // one.
    for (const auto& [uid, t] : trays_) icons.push_back({uid, t->v4()});
    callback = DecodeTrayCallback(icons, w, l);
    for (const auto& [uid, t] : trays_) {
      if (callback && uid == callback->uid) target = t;
    }
  }
  if (!target) return;
  Tray& tray = target->tray();
  switch (RespondTo(callback->gesture, tray.has_click_handler())) {
    case TrayResponse::kClick:
      tray.HandleClick();
      break;
    case TrayResponse::kMenu: {
      POINT at{};
      if (callback->at) {
        at = {callback->at->x, callback->at->y};
      } else {
        GetCursorPos(&at);
      }
      ShowMenu(tray, at);
      break;
    }
    case TrayResponse::kNone:
      break;
  }
}

// Blocks in the menu's own message loop until the user picks or dismisses, then clicks the chosen
// item. Without a menu or a window it does nothing.
void TrayHost::ShowMenu(Tray& tray, POINT at) {
  auto menu = tray.menu();
  HWND h = window_.hwnd();
  if (!menu || !h) return;
  const auto items = menu->items();  // the positions the command numbers refer to
  const base::win::UniqueMenu popup = BuildNativeMenu(*menu);
  if (!popup) return;
  SetForegroundWindow(h);  // otherwise the menu does not close when the user clicks elsewhere
  // TPM_RETURNCMD makes the call return the chosen command number, or 0 on dismissal, instead of
  // sending WM_COMMAND to the window.
  UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON;
  flags |= GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  const int cmd = static_cast<int>(TrackPopupMenuEx(popup.Get(), flags, at.x, at.y, h, nullptr));
  // The customary companion of SetForegroundWindow above: it forces a task switch to this window,
  // without which the next menu may close as soon as it opens.
  PostMessageW(h, WM_NULL, 0, 0);
  // Numbers start at 1, so command 3 is items[2].
  if (cmd > 0 && static_cast<std::size_t>(cmd) <= items.size()) items[cmd - 1]->Click();
}

std::wstring FitText(std::string_view utf8, std::size_t capacity) {
  const std::u16string w = FitUtf16(utf8, capacity);
  return std::wstring(w.begin(), w.end());
}

base::win::UniqueMenu BuildNativeMenu(const Menu& menu) {
  base::win::UniqueMenu h(CreatePopupMenu());
  if (!h) return h;
  UINT pos = 0;
  for (const auto& item : menu.items()) {
    // Separators use up a number too, which keeps numbers in step with the item list: in Open,
    // separator, Quit, the last one gets 3.
    ++pos;
    if (item->kind() == MenuItemKind::kSeparator) {
      AppendMenuW(h.Get(), MF_SEPARATOR, 0, nullptr);
      continue;
    }
    std::wstring label;
    for (wchar_t c : base::Wide(item->label())) {
      if (c == L'&') label += L'&';  // "&&" shows one ampersand instead of underlining the next letter
      label += c;
    }
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
    mii.fType = MFT_STRING;
    mii.fState =
        (item->checked() ? MFS_CHECKED : MFS_UNCHECKED) | (item->enabled() ? MFS_ENABLED : MFS_DISABLED);
    mii.wID = pos;
    mii.dwTypeData = label.data();
    InsertMenuItemW(h.Get(), GetMenuItemCount(h.Get()), TRUE, &mii);
  }
  return h;
}

// Returns an empty holder for an empty bitmap, a size that is not positive, or a failed GDI call.
base::win::UniqueIcon IconFromBitmap(const Bitmap& bitmap, int w, int h) {
  if (bitmap.empty() || w <= 0 || h <= 0) return {};
  const Bitmap sized = (bitmap.width() == w && bitmap.height() == h) ? bitmap : ResizeBitmap(bitmap, w, h);
  BITMAPV5HEADER bi{};
  bi.bV5Size = sizeof(bi);
  bi.bV5Width = w;
  bi.bV5Height = -h;  // top-down rows
  bi.bV5Planes = 1;
  bi.bV5BitCount = 32;
  bi.bV5Compression = BI_BITFIELDS;
  bi.bV5RedMask = 0x00FF0000;
  bi.bV5GreenMask = 0x0000FF00;
  bi.bV5BlueMask = 0x000000FF;
  bi.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  base::win::UniqueGdiObject color;
  {
    const base::win::WindowDC screen(nullptr);
    color.Reset(CreateDIBSection(screen.Get(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits,
                                 nullptr, 0));
  }
  if (!color) return {};
  // Icons take straight (not premultiplied) alpha.
  auto* out = static_cast<std::uint32_t*>(bits);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Color c = Unpremultiply(sized.At(x, y));
      // Packs to the masks set above. A pixel of alpha 51 with premultiplied red 51 is full red
      // once unpremultiplied and becomes 0x33FF0000.
      out[y * w + x] = (static_cast<std::uint32_t>(c.a) << 24) | (c.r << 16) | (c.g << 8) | c.b;
    }
  }
  // Monochrome rows are padded to 16 bits: a width of 20 takes (35 / 16) * 2 = 4 bytes per row.
  // The mask stays zero because the alpha channel decides what shows.
  std::vector<std::uint8_t> mask_bits(static_cast<std::size_t>((w + 15) / 16 * 2) * h, 0);
  const base::win::UniqueGdiObject mask(CreateBitmap(w, h, 1, 1, mask_bits.data()));
  if (!mask) return {};
  ICONINFO ii{};
  ii.fIcon = TRUE;
  ii.hbmMask = static_cast<HBITMAP>(mask.Get());
  ii.hbmColor = static_cast<HBITMAP>(color.Get());
  return base::win::UniqueIcon(CreateIconIndirect(&ii));  // the icon keeps copies of both bitmaps
}

}  // namespace vantrel::gui::win32
