// Key injection through SendInput: one INPUT record per event, all in one call.
#include <windows.h>

#include <vector>

#include "base/utf.h"
#include "platform/keys.h"

namespace vantrel::platform {
namespace {

std::string LastErrorText(DWORD code) {
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n > 0 && buf != nullptr) {
    std::wstring_view w(buf, n);
    while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'.')) {
      w.remove_suffix(1);
    }
    text = base::Narrow(w);
  }
  if (buf != nullptr) {
    LocalFree(buf);
  }
  if (text.empty()) {
    text = "error " + std::to_string(code);
  }
  return text;
}

class SendInputSink : public KeySink {
 public:
  InjectResult Inject(const std::vector<KeyEvent>& events) override {
    std::vector<INPUT> inputs(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      INPUT& in = inputs[i];
      in.type = INPUT_KEYBOARD;
      in.ki.wVk = events[i].vk;
      in.ki.wScan = 0;
      in.ki.dwFlags =
          (events[i].up ? KEYEVENTF_KEYUP : 0) | (IsExtendedKey(events[i].vk) ? KEYEVENTF_EXTENDEDKEY : 0);
      in.ki.time = 0;
      in.ki.dwExtraInfo = 0;
    }
    SetLastError(0);
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    InjectResult r{sent, {}};
    if (sent != inputs.size()) {
      r.last_error = LastErrorText(GetLastError());
    }
    return r;
  }
};

}  // namespace

std::unique_ptr<KeySink> NewSystemKeys() { return std::make_unique<SendInputSink>(); }

}  // namespace vantrel::platform
