/*
 * Switches between virtual desktops in three ways: through the shell's COM desktop manager, by
 * opening Task View and steering it with keys, or with the Win+Ctrl+arrow hotkey. The COM way runs
 * inside a scope supplied by the shell object; it opens the manager with the first known interface
 * layout that answers, tries the neighbouring desktop, and otherwise works out a wrapped index
 * from the full list. The Task View way looks at the foreground window before each key that
 * follows the opening. Shell, key sink, foreground probe and sleeper are all passed in, so the
 * logic runs without a real desktop.
 */
#include "platform/vdesktop.h"

#include <algorithm>

#include "base/text.h"

namespace vantrel::platform {
namespace {

using std::chrono::milliseconds;

// Allocated once and never freed, so the reference stays valid until the process ends.
const base::Error& TooFewDesktops() {
  static const base::Error* const e = new base::Error(kTooFewDesktops.name, &kTooFewDesktops);
  return *e;
}

// Releases the service provider on every way out of OpenDesktopManager.
class ShellRelease {
 public:
  explicit ShellRelease(ShellServices& s) : s_(s) {}
  ~ShellRelease() { s_.ReleaseShell(); }
  ShellRelease(const ShellRelease&) = delete;
  ShellRelease& operator=(const ShellRelease&) = delete;

 private:
  ShellServices& s_;
};

}  // namespace

// The %w puts in the text of the shared error, and the kind is passed along so that
// Is(kTooFewDesktops) holds for the result. One desktop gives "... required (found 1)".
base::Error TooFewDesktopsError(std::size_t found) {
  return base::Error(base::Format("%w (found %d)", {TooFewDesktops(), found}), &kTooFewDesktops);
}

// The order here is the order of asking in OpenDesktopManager, whose result points into this
// array; being static, it outlives every OpenedManager.
const std::array<DesktopLayout, 2>& KnownDesktopLayouts() {
  static const std::array<DesktopLayout, 2> layouts = {
      DesktopLayout{"A", ComGUIDFromString("53F5CA0B-158F-4124-900C-057158060B27"),
                    ComGUIDFromString("3F07F4BE-B107-441A-AF0F-39D82529072C")},
      DesktopLayout{"B", ComGUIDFromString("EF9F1A6C-D3CC-4358-B712-F84B635BEBE7"),
                    ComGUIDFromString("FF72FFDD-BE7E-43FC-9C03-AD81681E88E4")},
  };
  return layouts;
}

ComGUID ImmersiveShellClsid() {
  static const ComGUID g = ComGUIDFromString("C2F03A33-21F5-47FA-B4BB-156362A2F239");
  return g;
}

ComGUID DesktopManagerServiceId() {
  static const ComGUID g = ComGUIDFromString("C5E0CDCA-7B6E-41B2-9FC4-D93975CC467B");
  return g;
}

base::Result<OpenedManager> OpenDesktopManager(ShellServices& shell) {
  // Set up before CreateShell, so the release also happens when the creation fails.
  const ShellRelease release(shell);
  if (const HResult hr = shell.CreateShell(); hr != kSOk) {
    base::Error err = ComError("create ImmersiveShell", hr);
    // Keeps the message but adds a kind, so a caller can tell a system without the desktop service
    // from other failures.
    return hr == kClassNotRegistered ? base::Error(err.message(), &kNoDesktopService) : err;
  }
  HResult hr = kSOk;
  for (const DesktopLayout& layout : KnownDesktopLayouts()) {
    OpenedManager opened;
    hr = shell.QueryManager(layout, &opened.mgr);
    // The pointer decides, not the code; `hr` is kept so that, if no layout answers, the error
    // shows the result of the last query.
    if (opened.mgr) {
      opened.layout = &layout;
      return opened;
    }
  }
  return ComError("query virtual desktop manager", hr);
}

// The ids keep the order of the shell's array, so a position in the result is the index
// SwitchToIndex expects. GetCurrentDesktop is asked first, so its failure is reported ahead of any
// trouble with the list.
base::Result<std::vector<ComGUID>> DesktopIDs(DesktopManager& mgr) {
  DesktopRef current;
  // A call that reports success but hands over no object counts as a failure too; the other calls
  // that yield objects here are checked the same way.
  if (const HResult hr = mgr.GetCurrentDesktop(&current); hr != kSOk || !current) {
    return ComError("GetCurrentDesktop", hr);
  }
  std::unique_ptr<DesktopArray> array;
  if (const HResult hr = mgr.GetDesktops(&array); hr != kSOk || !array) {
    return ComError("GetDesktops", hr);
  }
  std::uint32_t count = 0;
  if (const HResult hr = array->GetCount(&count); hr != kSOk) {
    return ComError("IObjectArray.GetCount", hr);
  }
  std::vector<ComGUID> ids;
  for (std::uint32_t i = 0; i < count; ++i) {
    // A desktop that cannot be read fails the whole list: skipping it would shift every index after it,
    // and switching by index would then land on a different desktop.
    DesktopRef d;
    if (const HResult hr = array->GetAt(i, &d); hr != kSOk || !d) {
      return ComError(base::Format("IObjectArray.GetAt(%d)", {i}), hr);
    }
    ComGUID id;
    (void)d->GetID(&id);  // a failed read leaves the all-zero id
    ids.push_back(id);
  }
  // Callers can rely on at least one id.
  if (ids.empty()) {
    return base::Error("no virtual desktops enumerated");
  }
  return ids;
}

// Finds the current desktop by comparing ids, as the manager gives an object and not a position.
base::Result<int> CurrentDesktopIndex(DesktopManager& mgr, const std::vector<ComGUID>& ids) {
  DesktopRef current;
  if (const HResult hr = mgr.GetCurrentDesktop(&current); hr != kSOk || !current) {
    return ComError("GetCurrentDesktop", hr);
  }
  ComGUID id;
  (void)current->GetID(&id);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == id) {
      return static_cast<int>(i);
    }
  }
  return base::Error("current desktop not found in list");
}

// Reads the array anew instead of keeping desktop objects from DesktopIDs. `index` must not be
// negative, since it is cast to unsigned; WrapDesktopIndex sees to that.
base::Status SwitchToIndex(DesktopManager& mgr, int index) {
  std::unique_ptr<DesktopArray> array;
  if (const HResult hr = mgr.GetDesktops(&array); hr != kSOk || !array) {
    return ComError("GetDesktops", hr);
  }
  DesktopRef target;
  if (const HResult hr = array->GetAt(static_cast<std::uint32_t>(index), &target); hr != kSOk || !target) {
    return ComError(base::Format("GetAt(%d)", {index}), hr);
  }
  if (const HResult hr = mgr.SwitchDesktop(*target); hr != kSOk) {
    return ComError("SwitchDesktop", hr);
  }
  return {};
}

// Only the sign of `direction` counts: -3 asks for the left neighbour just as -1 does. At either
// end of the row there is no neighbour and an error comes back, which SwitchDesktopCOM takes as
// the sign to go by index.
base::Status SwitchAdjacent(DesktopManager& mgr, int direction) {
  DesktopRef current;
  if (const HResult hr = mgr.GetCurrentDesktop(&current); hr != kSOk || !current) {
    return ComError("GetCurrentDesktop", hr);
  }
  DesktopRef next;
  const int where = direction < 0 ? kAdjacentLeft : kAdjacentRight;
  if (const HResult hr = mgr.GetAdjacentDesktop(*current, where, &next); hr != kSOk || !next) {
    return ComError("GetAdjacentDesktop", hr);
  }
  if (const HResult hr = mgr.SwitchDesktop(*next); hr != kSOk) {
    return ComError("SwitchDesktop", hr);
  }
  return {};
}

// The sum is made in long long so that it cannot overflow int. In C++ the remainder takes the sign
// of the dividend: index 0, direction -1, count 4 gives -1, and adding 4 gives 3. `count` must be
// positive; SwitchDesktopCOM has turned away fewer than two desktops by then.
int WrapDesktopIndex(int n, int direction, int count) {
  const long long m = (static_cast<long long>(n) + direction) % count;
  return static_cast<int>(m < 0 ? m + count : m);
}

milliseconds NormalizeTaskViewDelay(milliseconds delay) {
  return delay <= milliseconds(0) ? milliseconds(400) : delay;
}

// Win is held while Tab is pressed and released; the flag in each pair is true for a release.
std::vector<KeyEvent> TaskViewOpenKeys() {
  return {{kVkLeftWin, false}, {kVkTab, false}, {kVkTab, true}, {kVkLeftWin, true}};
}

// Anything not negative goes right, 0 included.
std::vector<KeyEvent> ArrowKeys(int direction) {
  const std::uint16_t arrow = direction < 0 ? kVkLeft : kVkRight;
  return {{arrow, false}, {arrow, true}};
}

std::vector<KeyEvent> EnterKeys() { return {{kVkReturn, false}, {kVkReturn, true}}; }

std::vector<KeyEvent> DesktopHotkeyKeys(int direction) {
  const std::uint16_t arrow = direction < 0 ? kVkLeft : kVkRight;
  return {{kVkLeftWin, false}, {kVkControl, false}, {arrow, false},
          {arrow, true},       {kVkControl, true},  {kVkLeftWin, true}};
}

// An empty sleeper is replaced by the real one; tests pass one that only records.
VirtualDesktops::VirtualDesktops(DesktopShell& shell, KeySink& keys, ForegroundProbe& foreground,
                                 Sleeper sleep)
    : shell_(shell),
      keys_(keys),
      foreground_(foreground),
      sleep_(sleep ? std::move(sleep) : Sleeper(RealSleep)) {}

base::Status VirtualDesktops::SwitchDesktopCOM(int direction) {
  if (direction == 0) {
    return base::Error("switch desktop: dir must be non-zero");
  }
  return shell_.InComScope([&](ShellServices& shell) -> base::Status {
    VT_ASSIGN_OR_RETURN(OpenedManager opened, OpenDesktopManager(shell));
    DesktopManager& mgr = *opened.mgr;
    // The error of this attempt is dropped; if the index path fails as well, its error is the one
    // returned.
    if (SwitchAdjacent(mgr, direction).ok()) {
      return {};
    }
    // No neighbour that way (the first or the last desktop), or the adjacent path failed: go by index.
    VT_ASSIGN_OR_RETURN(const std::vector<ComGUID> ids, DesktopIDs(mgr));
    if (ids.size() < 2) {
      return TooFewDesktopsError(ids.size());
    }
    VT_ASSIGN_OR_RETURN(const int n, CurrentDesktopIndex(mgr, ids));
    // With 4 desktops and the last one current, going right gives (3 + 1) % 4 = 0, the first.
    return SwitchToIndex(mgr, WrapDesktopIndex(n, direction, static_cast<int>(ids.size())));
  });
}

base::Result<int> VirtualDesktops::VirtualDesktopCount() {
  int count = 0;
  // The lambda can return only a status, so the number leaves through the captured `count`; on
  // failure VT_TRY returns before it is read.
  VT_TRY(shell_.InComScope([&](ShellServices& shell) -> base::Status {
    VT_ASSIGN_OR_RETURN(OpenedManager opened, OpenDesktopManager(shell));
    VT_ASSIGN_OR_RETURN(const std::vector<ComGUID> ids, DesktopIDs(*opened.mgr));
    count = static_cast<int>(ids.size());
    return {};
  }));
  return count;
}

const std::vector<std::string_view>& TaskViewWindowClasses() {
  static const std::vector<std::string_view> classes = {
      "MultitaskingViewFrame",
      "XamlExplorerHostIslandWindow",
      "Windows.UI.Core.CoreWindow",
  };
  return classes;
}

// Process and class must both match. The class alone could belong to another program, and the
// process alone also owns File Explorer windows. A shell pid of 0 is refused first, because with
// no foreground window both pids would be 0 and compare equal.
bool TaskViewInFront(const ForegroundOwners& owners) {
  if (owners.shell_pid == 0 || owners.foreground_pid != owners.shell_pid) {
    return false;
  }
  const auto& classes = TaskViewWindowClasses();
  return std::find(classes.begin(), classes.end(), owners.foreground_class) != classes.end();
}

base::Status VirtualDesktops::SwitchDesktopViaTaskView(int direction, milliseconds delay) {
  // Anything but Task View in front would take the arrow and, worse, Enter. Task View can also close
  // between the two keys (the user pressed Escape, clicked elsewhere), so it is looked for before each.
  const auto task_view_in_front = [this]() -> base::Status {
    const ForegroundOwners owners = foreground_.Query();
    if (TaskViewInFront(owners)) {
      return {};
    }
    return base::Error(
        base::Format("switch desktop via task view: task view not in front (foreground pid %d, class %q, "
                     "shell pid %d)",
                     {owners.foreground_pid, owners.foreground_class, owners.shell_pid}));
  };
  VT_TRY(SendKeys(keys_, TaskViewOpenKeys()));
  sleep_(NormalizeTaskViewDelay(delay));
  base::Status up = task_view_in_front();
  // Looks again at each interval until Task View is up or kTaskViewLateBy has passed. `up` keeps
  // the latest answer, so on giving up the error names the window seen last, and no key but the
  // opening ones has been sent.
  for (milliseconds late{0}; !up.ok() && late < kTaskViewLateBy; late += kTaskViewLookEvery) {
    sleep_(kTaskViewLookEvery);
    up = task_view_in_front();
  }
  VT_TRY(up);
  VT_TRY(SendKeys(keys_, ArrowKeys(direction)));
  sleep_(milliseconds(50));
  // Looked at once, after the pause, so that a Task View closed during those 50 ms is noticed;
  // there is no waiting here.
  VT_TRY(task_view_in_front());
  return SendKeys(keys_, EnterKeys());
}

// Needs no look at the foreground, since Windows itself handles this shortcut.
base::Status VirtualDesktops::SwitchVirtualDesktop(int direction) {
  return SendKeys(keys_, DesktopHotkeyKeys(direction));
}

}  // namespace vantrel::platform
