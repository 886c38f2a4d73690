// The debounced confirmation toasts of the volume, mute and brightness actions. One process-wide
// pending slot: toasts scheduled within the debounce delay of each other replace one another and only
// the last is shown. Every function may be called from any thread and returns at once.
#pragma once

#include <string>

namespace vantrel::action {

// Stores the global toast switch; switching off also drops a pending toast and its timer.
void SetToastEnabled(bool on);

// Schedules the toast of a volume or mute change: kind is "up", "down", "mute", "unmute" or any other
// word for an unknown mute state; percent is used for "up" and "down" only.
void notifyVolumeAllowed(int percent, const std::string& kind, bool allowed);

// Replaces the pending toast and restarts the debounce timer; nothing when allowed is false or the
// global switch is off.
void scheduleToast(const std::string& title, const std::string& text, bool allowed);

}  // namespace vantrel::action
