// What the built-in action kinds act on and report to. Made and owned by the program's composition root
// (app/program.h), which hands it to BuiltinKinds; everything it points to outlives every action made
// from those kinds. Where the kinds are only described and their parameters validated (the settings
// window's tests, the gallery), the members that actions run through may be left empty: no action made
// there is ever executed. Plain record, read on any thread.
#pragma once

#include <memory>

#include "action/action.h"
#include "action/brightness_queue.h"
#include "action/toast.h"
#include "action/volume.h"
#include "base/log.h"
#include "platform/keys.h"
#include "platform/shell.h"

namespace vantrel::action {

struct Services {
  std::shared_ptr<base::Logger> log;
  VolumeDeps volume;                      // the volume and mute actions
  BrightnessQueue* brightness = nullptr;  // the brightness actions
  // The one desktop switch every rule shares, so that alternation is one state (desktop_switch.h).
  std::shared_ptr<Action> switch_desktop;
  platform::ShellLauncher* shell = nullptr;  // the launch action
  Toasts* toasts = nullptr;                  // the notification action
  platform::KeySink* keys = nullptr;         // the send-keys and media-key actions
};

}  // namespace vantrel::action
