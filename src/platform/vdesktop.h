// Virtual desktops: switching to the neighbouring desktop through the shell's internal desktop manager
// (an undocumented COM service whose interfaces change between Windows builds; two known layouts are
// tried), through Task View (Windows+Tab, an arrow, Enter) or through the system hotkey
// (Ctrl+Windows+arrow), and counting the desktops. Every decision lives here: the choice of layout, the
// enumeration, the index arithmetic and the key sequences, written over small seams that mirror the
// manager's method slots (windows/vdesktop_win.cpp holds the COM pointers). Nothing is kept between
// calls: every COM operation runs in its own pinned COM task and releases every object it obtained on
// every way out. VirtualDesktops objects are safe from any thread; the seams they work over are owned by
// whoever made them (the program's composition root, a test) and outlive them.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/com.h"
#include "platform/keys.h"
#include "platform/sleeper.h"

namespace vantrel::platform {

// Fewer than two desktops: nothing to switch to. Errors of this kind read
// "switch desktop: at least two virtual desktops required (found %d)".
// The shell has no virtual-desktop service at all (its class is not registered, as under Wine): asking
// again will not change that while the session lasts.
inline constexpr base::ErrorKind kNoDesktopService{"virtual desktop service not registered"};
inline constexpr base::ErrorKind kTooFewDesktops{"switch desktop: at least two virtual desktops required"};
// "switch desktop: at least two virtual desktops required (found <found>)", of kind kTooFewDesktops.
base::Error TooFewDesktopsError(std::size_t found);

// One known layout of the manager: its interface and the interface of its desktops.
struct DesktopLayout {
  const char* name;
  ComGUID manager_iid;
  ComGUID desktop_iid;
};
// Layout A (tried first), then layout B.
const std::array<DesktopLayout, 2>& KnownDesktopLayouts();
ComGUID ImmersiveShellClsid();
ComGUID DesktopManagerServiceId();

// Direction arguments of GetAdjacentDesktop.
inline constexpr int kAdjacentLeft = 3;
inline constexpr int kAdjacentRight = 4;

// One desktop object of the manager; dropping it releases it.
class ShellDesktop {
 public:
  virtual ~ShellDesktop() = default;
  virtual HResult GetID(ComGUID* id) = 0;
};
using DesktopRef = std::unique_ptr<ShellDesktop>;

// The manager's desktop list (an object array); dropping it releases it. GetAt asks for the desktop
// interface of the manager's layout.
class DesktopArray {
 public:
  virtual ~DesktopArray() = default;
  virtual HResult GetCount(std::uint32_t* count) = 0;
  virtual HResult GetAt(std::uint32_t index, DesktopRef* out) = 0;
};

// The manager of one layout; dropping it releases it. A call fails when its result is not 0 or its out
// object stays empty.
class DesktopManager {
 public:
  virtual ~DesktopManager() = default;
  virtual HResult GetCurrentDesktop(DesktopRef* out) = 0;
  virtual HResult GetDesktops(std::unique_ptr<DesktopArray>* out) = 0;
  virtual HResult GetAdjacentDesktop(ShellDesktop& from, int direction, DesktopRef* out) = 0;
  virtual HResult SwitchDesktop(ShellDesktop& to) = 0;
};

// The shell as seen from inside one COM scope.
class ShellServices {
 public:
  virtual ~ShellServices() = default;
  // Creates the immersive shell and keeps its service provider until ReleaseShell (or the end of the
  // scope). Fails when no object came back.
  virtual HResult CreateShell() = 0;
  // Asks the service provider for the desktop manager service with the layout's manager interface.
  // Only the returned object counts: out stays empty when the shell does not know the interface.
  virtual HResult QueryManager(const DesktopLayout& layout, std::unique_ptr<DesktopManager>* out) = 0;
  virtual void ReleaseShell() = 0;
};

// Opens COM scopes on the shell.
class DesktopShell {
 public:
  virtual ~DesktopShell() = default;
  // Runs `fn` in one pinned COM task and returns its result.
  virtual base::Status InComScope(const std::function<base::Status(ShellServices&)>& fn) = 0;
};

// The foreground window's process and window class, and the process that owns the taskbar (0 when
// there is none).
struct ForegroundOwners {
  std::uint32_t foreground_pid = 0;
  std::uint32_t shell_pid = 0;
  std::string foreground_class;  // empty when there is no foreground window
};

// The window classes of Task View: "MultitaskingViewFrame" (Windows 10), "XamlExplorerHostIslandWindow"
// (Windows 11) and "Windows.UI.Core.CoreWindow" (the Windows 10 Task View with a timeline). The taskbar's
// process also owns the desktop and every File Explorer window, so its process alone does not say that
// Task View is in front.
const std::vector<std::string_view>& TaskViewWindowClasses();
// True when Task View is the foreground window: a window of the taskbar's process, of a Task View class.
bool TaskViewInFront(const ForegroundOwners& owners);
class ForegroundProbe {
 public:
  virtual ~ForegroundProbe() = default;
  virtual ForegroundOwners Query() = 0;
};

// New seams of this build: the shell, the foreground probe. Natively the shell has no desktop manager
// (its class is not registered) and the shell is always in front.
std::unique_ptr<DesktopShell> NewSystemDesktopShell();
std::unique_ptr<ForegroundProbe> NewSystemForegroundProbe();

// The manager that answered, with its layout.
struct OpenedManager {
  std::unique_ptr<DesktopManager> mgr;
  const DesktopLayout* layout = nullptr;
};

// The internal steps, exposed for tests. Messages: see the implementation's step list in vdesktop.cpp.
base::Result<OpenedManager> OpenDesktopManager(ShellServices& shell);
base::Result<std::vector<ComGUID>> DesktopIDs(DesktopManager& mgr);
base::Result<int> CurrentDesktopIndex(DesktopManager& mgr, const std::vector<ComGUID>& ids);
base::Status SwitchToIndex(DesktopManager& mgr, int index);
base::Status SwitchAdjacent(DesktopManager& mgr, int direction);
// (n + direction) taken into 0 .. count - 1: right of the last is the first, left of the first the last.
int WrapDesktopIndex(int n, int direction, int count);
// A delay of 0 or less means 400 ms.
std::chrono::milliseconds NormalizeTaskViewDelay(std::chrono::milliseconds delay);
// A busy machine can take longer than the delay to bring Task View up: after the delay it is looked for
// every kTaskViewLookEvery until kTaskViewLateBy has passed.
inline constexpr std::chrono::milliseconds kTaskViewLookEvery{25};
inline constexpr std::chrono::milliseconds kTaskViewLateBy{1000};

// The key sequences.
std::vector<KeyEvent> TaskViewOpenKeys();                // Windows down, Tab down, Tab up, Windows up
std::vector<KeyEvent> ArrowKeys(int direction);          // Left for direction < 0, else Right
std::vector<KeyEvent> EnterKeys();                       // Enter down, Enter up
std::vector<KeyEvent> DesktopHotkeyKeys(int direction);  // Windows, Ctrl, arrow down; arrow, Ctrl, Windows up

class VirtualDesktops {
 public:
  VirtualDesktops(DesktopShell& shell, KeySink& keys, ForegroundProbe& foreground, Sleeper sleep = RealSleep);

  // Direction 0 fails with "switch desktop: dir must be non-zero" before any COM. Otherwise, in one COM
  // scope: open the manager, switch to the neighbour; where there is none (the first or last desktop),
  // enumerate the desktops and switch by index with wrap-around. Fewer than two desktops: kTooFewDesktops.
  base::Status SwitchDesktopCOM(int direction);
  // The number of desktops; 0 and the error when the manager cannot be opened or enumerated.
  base::Result<int> VirtualDesktopCount();
  // Windows+Tab, the delay (NormalizeTaskViewDelay), then the arrow and 50 ms later Enter. Task View
  // must be in front (TaskViewInFront) before the arrow (it may come up to kTaskViewLateBy after the
  // delay) and again right before Enter; otherwise the
  // sequence stops with "switch desktop via task view: task view not in front (foreground pid %d, class
  // %q, shell pid %d)" and no further key reaches the window in front (Enter would open whatever a File
  // Explorer window or the desktop has selected).
  base::Status SwitchDesktopViaTaskView(int direction, std::chrono::milliseconds delay);
  // Ctrl+Windows+arrow in one injection.
  base::Status SwitchVirtualDesktop(int direction);

 private:
  DesktopShell& shell_;
  KeySink& keys_;
  ForegroundProbe& foreground_;
  Sleeper sleep_;
};

}  // namespace vantrel::platform
