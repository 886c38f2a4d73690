// The action "switch_virtual_desktop" (SwitchDesktopAction): moves to the previous or next virtual
// desktop, or alternates between the two directions so that one gesture toggles between neighbouring
// desktops, through the shell's desktop manager ("com", falling back to Task View when the manager
// cannot be used), Task View or the system hotkey (platform/vdesktop.h). The program makes one instance and
// every rule shares it, and with it one alternation state; it may execute on several threads at once.
#pragma once

#include <memory>

#include "action/action.h"
#include "base/log.h"
#include "platform/vdesktop.h"

namespace vantrel::action {

// Identities of Validate's refusals ("switch_virtual_desktop: invalid mode %q (want alternate|left|right)",
// "... invalid method %q (want com|taskview|hotkey)", "... taskview_delay_ms must be >= 0"), for the
// settings window's own words.
inline constexpr base::ErrorKind kDesktopModeInvalid{"desktop mode invalid"};
inline constexpr base::ErrorKind kDesktopMethodInvalid{"desktop method invalid"};
inline constexpr base::ErrorKind kDesktopDelayNegative{"desktop delay negative"};

// The kind's descriptor ("切换虚拟桌面": "mode", "method", "taskview_delay_ms"); it hands out `shared`,
// so that every rule shares one alternation state.
Kind SwitchDesktopKind(std::shared_ptr<Action> shared);

// An instance over `desktops` (which must outlive it) with its own alternation state; records go to `log`.
std::shared_ptr<Action> NewSwitchDesktopAction(platform::VirtualDesktops& desktops,
                                               std::shared_ptr<base::Logger> log);

}  // namespace vantrel::action
