// The user's Run key in the registry, for start-at-login.
#include <windows.h>

#include <vector>

#include "base/utf.h"
#include "base/win/unique_handle.h"
#include "gui/autostart.h"

namespace vantrel::gui {
namespace {

// Under HKEY_CURRENT_USER, so entries apply to the current user alone.
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Only for error messages: the value's name is appended to show the full path.
constexpr char kRunKeyName[] = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\";

// Holds no handle or cache: each call goes to the registry itself, so changes made by other
// programs are seen at once.
class RegistryRunKey : public RunKey {
 public:
  // Asks for the size first, then reads into a buffer of that size. A missing value is a normal
  // answer, an empty optional; other failures are errors.
  base::Result<std::optional<std::string>> Get(const std::string& name) override {
    const std::wstring wname = base::Wide(name);
    for (int attempt = 0; attempt < 3; ++attempt) {  // the value may grow between the two calls
      DWORD size = 0;
      // Both string types are accepted, and NOEXPAND returns the text as stored, with parts such
      // as %USERPROFILE% left alone.
      LSTATUS rc = RegGetValueW(HKEY_CURRENT_USER, kRunKey, wname.c_str(),
                                RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, nullptr, &size);
      if (rc == ERROR_FILE_NOT_FOUND) return std::optional<std::string>();
      if (rc != ERROR_SUCCESS) return base::Error::FromWin32("read registry value", kRunKeyName + name, rc);
      // `size` is in bytes, the buffer in characters, with one to spare: 20 bytes give 11
      // elements, offered to the second call as 22 bytes.
      std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
      DWORD got = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
      rc = RegGetValueW(HKEY_CURRENT_USER, kRunKey, wname.c_str(),
                        RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, buf.data(), &got);
      // The value grew since its size was asked: start over with the new size.
      if (rc == ERROR_MORE_DATA) continue;
      if (rc == ERROR_FILE_NOT_FOUND) return std::optional<std::string>();
      if (rc != ERROR_SUCCESS) return base::Error::FromWin32("read registry value", kRunKeyName + name, rc);
      // Building the view from the bare pointer ends it at the first null, which drops the
      // terminator and the spare element.
      return std::optional<std::string>(base::Narrow(std::wstring_view(buf.data())));
    }
    // Three rounds all met a value that had outgrown its buffer; giving up keeps the loop bounded.
    return base::Error("read registry value " + (kRunKeyName + name) + ": keeps changing");
  }

  // Creates the key when it is missing and replaces a value of the same name.
  base::Status Set(const std::string& name, const std::string& data) override {
    HKEY opened = nullptr;
    LSTATUS rc =
        RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr);
    // Takes ownership before `rc` is checked, so the key is closed on every way out.
    const base::win::UniqueRegKey key(opened);
    if (rc != ERROR_SUCCESS) return base::Error::FromWin32("open registry key", kRunKeyName, rc);
    const std::wstring w = base::Wide(data);
    // The size is in bytes and must include the terminating null: "abc" is stored as (3 + 1) * 2 =
    // 8 bytes.
    rc = RegSetValueExW(key.Get(), base::Wide(name).c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(w.c_str()),
                        static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
    if (rc != ERROR_SUCCESS) return base::Error::FromWin32("write registry value", kRunKeyName + name, rc);
    return {};
  }

  // Succeeds when there is nothing to delete, so it can be repeated. The key is opened rather than
  // created, so that removing an entry never leaves a new key behind.
  base::Status Delete(const std::string& name) override {
    HKEY opened = nullptr;
    LSTATUS rc = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &opened);
    const base::win::UniqueRegKey key(opened);
    if (rc == ERROR_FILE_NOT_FOUND) return {};
    if (rc != ERROR_SUCCESS) return base::Error::FromWin32("open registry key", kRunKeyName, rc);
    rc = RegDeleteValueW(key.Get(), base::Wide(name).c_str());
    // The value may be absent although the key exists; that counts as deleted.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
      return base::Error::FromWin32("delete registry value", kRunKeyName + name, rc);
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<RunKey> NewSystemRunKey() { return std::make_unique<RegistryRunKey>(); }

}  // namespace vantrel::gui
