// Start-at-login: the entry under the user's Run key that starts the program when the user logs in,
// and the marker argument by which the program knows it was started that way. The entry is a value
// named with the application's identifier (its name when there is none) holding the quoted full path
// of the executable, a space and the marker. The program never sees the marker: the application object
// removes it from the argument list (see Application::SetCommandLine) and reports OpenedAtLogin instead.
// Functions here are pure; RunKey implementations are safe from any thread. The application object
// owns the Run key it works with (gui/app.h).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vantrel::gui {

// The marker argument written into the entry.
inline constexpr std::string_view kOpenedAtLoginArg = "--opened-at-login";

// Removes every marker argument (matched exactly) from `args`; true when there was one.
bool StripOpenedAtLogin(std::vector<std::string>& args);
// True when an entry's data carries the marker (used to tell our entry from entries written by others).
bool HasOpenedAtLoginMarker(std::string_view data);
// The data of the entry for `exe_path`: "\"<exe_path>\" --opened-at-login".
std::string LoginEntryData(std::string_view exe_path);
// True when `data` is the entry for `exe_path`: the marker follows the quoted path, which is compared
// without regard to ASCII case (Windows paths are not case-sensitive).
bool LoginEntryMatches(std::string_view data, std::string_view exe_path);

// The values under the user's Run key. The Windows build reads and writes the registry
// (HKCU\Software\Microsoft\Windows\CurrentVersion\Run); the headless build keeps them in memory
// (MemoryRunKey).
class RunKey {
 public:
  virtual ~RunKey() = default;
  // The string value `name`, or nullopt when there is none.
  virtual base::Result<std::optional<std::string>> Get(const std::string& name) = 0;
  virtual base::Status Set(const std::string& name, const std::string& data) = 0;
  // Deleting a value that does not exist succeeds.
  virtual base::Status Delete(const std::string& name) = 0;
};

// A new Run key of this build: the registry on Windows, an empty MemoryRunKey in the headless build.
std::unique_ptr<RunKey> NewSystemRunKey();

// A Run key in memory; can be told to fail every operation, as a registry without access would.
class MemoryRunKey : public RunKey {
 public:
  base::Result<std::optional<std::string>> Get(const std::string& name) override;
  base::Status Set(const std::string& name, const std::string& data) override;
  base::Status Delete(const std::string& name) override;

  // Every value, by name.
  std::map<std::string, std::string> Values() const;
  // Every following operation fails with `error` (nullopt: they work again).
  void SetFailure(std::optional<base::Error> error);

 private:
  mutable std::mutex mu_;  // guards the two fields below
  std::map<std::string, std::string> values_;
  std::optional<base::Error> failure_;
};

// Start-at-login over a Run key for the entry `value_name` and the executable `exe_path`.
// On: the value exists and is the entry for this executable. A read error counts as off.
bool LoginItemEnabled(RunKey& key, const std::string& value_name, std::string_view exe_path);
// Writes or deletes the entry. Errors: "open at login: <cause>".
base::Status SetLoginItem(RunKey& key, const std::string& value_name, std::string_view exe_path, bool on);

}  // namespace vantrel::gui
