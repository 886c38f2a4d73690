// Shell launches: opening a program, document or folder by path with the shell's "open" verb, as the
// launch action, the tray menu and the settings window do. The shell is behind ShellLauncher
// (ShellExecuteW on Windows; native builds only record the request, RecordingShellLauncher), owned by
// whoever made it (the program's composition root, a test). The path is passed unchanged: no quoting, no
// environment expansion, no working folder. Any thread; a call returns once the shell has answered.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/error.h"

namespace vantrel::platform {

// What the shell answered, as far as the user can act on it.
inline constexpr base::ErrorKind kShellNotFound{"shell: file not found"};
inline constexpr base::ErrorKind kShellAccessDenied{"shell: access denied"};
inline constexpr base::ErrorKind kShellNoAssociation{"shell: no program associated"};

// The shell's "open" verb.
class ShellLauncher {
 public:
  virtual ~ShellLauncher() = default;
  // Opens `path` with `args` (none when empty), shown normally, with no owner window and no working
  // folder; the shell's answer (above 32: success). Neither text holds a NUL character.
  virtual long long Open(const std::string& path, const std::string& args) = 0;
};

// A new launcher of this build: ShellExecuteW on Windows, a RecordingShellLauncher natively.
std::unique_ptr<ShellLauncher> NewSystemShellLauncher();

// Errors: "shell execute %q: %w" when path or args cannot be converted (a NUL character), "shell
// execute %q failed: code %d" with the shell's answer when it is 32 or less (2 and 3: not found, kind
// kShellNotFound; 5: access denied, kShellAccessDenied; 27 and 31: no program is associated with the
// file's type, kShellNoAssociation).
base::Status OpenPathWithArgs(ShellLauncher& shell, const std::string& path, const std::string& args);
base::Status OpenPath(ShellLauncher& shell, const std::string& path);

// Opens a document the user asked to see: with the program associated with its type, and in Notepad
// where none is (common for ".json" files). Errors as OpenPathWithArgs, of the first attempt when Notepad
// was not tried.
base::Status OpenDocument(ShellLauncher& shell, const std::string& path);

// The reason of a failed open in words for the user ("找不到该文件" ...).
std::string DescribeOpenFailure(const base::Error& err);

// One request a RecordingShellLauncher took.
struct ShellOpenRequest {
  std::string path;
  std::string args;
  friend bool operator==(const ShellOpenRequest&, const ShellOpenRequest&) = default;
};

// A shell that runs nothing and records the requests it takes: a path that does not exist is answered
// with code 2 and not recorded, a bare program name ("notepad.exe") is taken as found on the search path,
// and a file whose name ends in the unassociated extension is answered with code 31 (no association)
// and not recorded; everything else is recorded and answered with 42.
class RecordingShellLauncher : public ShellLauncher {
 public:
  long long Open(const std::string& path, const std::string& args) override;

  // The requests so far, in order.
  std::vector<ShellOpenRequest> Requests() const;
  // Files ending in `ext` (".json") have no associated program; empty clears.
  void SetUnassociatedExtension(std::string ext);

 private:
  mutable std::mutex mu_;  // guards the two fields below
  std::vector<ShellOpenRequest> requests_;
  std::string unassociated_;
};

}  // namespace vantrel::platform
