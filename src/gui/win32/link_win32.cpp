// Opening a URL with the shell's "open" verb.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <cstdint>

#include "base/text.h"
#include "base/utf.h"
#include "gui/app_internal.h"

namespace vantrel::gui::internal {

base::Status NativeOpenExternal(std::string_view url) {
  // Some protocol handlers are COM servers; the shell wants COM on the calling thread.
  const HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring w = base::Wide(url);
  const auto r = reinterpret_cast<std::intptr_t>(
      ShellExecuteW(nullptr, L"open", w.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (SUCCEEDED(co)) {
    CoUninitialize();
  }
  if (r <= 32) {
    return base::Error(base::Format("open external %q failed: code %d", {url, static_cast<std::int64_t>(r)}));
  }
  return {};
}

}  // namespace vantrel::gui::internal
