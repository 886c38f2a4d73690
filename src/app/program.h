// The program's composition root: everything the first instance runs on, built in one stated order and
// ended in the reverse one. Run (run.h) makes one for the life of the message loop; the runtime and the
// kinds get their services from it and from nothing else.
//
// Order (members below, in declaration order): this build's system adapters (platform::SystemPorts,
// given by the caller: NewSystemPorts in the program, stand-ins in a test), which everything below
// reaches the system through; the toasts; the system's audio, brightness and virtual desktops over
// those adapters; the display-change listener's hub (the pointer triggers' monitor layouts hold it
// while they run; its window lives on this thread, served by the message loop); the level capsule;
// the brightness queue (it shows on the capsule, changes the brightness and schedules toasts); the
// action kinds' services; the trigger and action registries, whose factories capture those services.
// Destruction runs backwards: the registries and the services go first, the capsule, the system
// objects and the toasts after them, the adapters last.
//
// What stays process-wide, outside this root, and why: the crash guard's state and the panic handler
// (they must work while anything else is broken), the timer service (context deadlines are armed by
// code at every level), and the low-level mouse hook's hub (Windows calls a hook procedure without any
// pointer of ours). The toolkit's fonts (gui::Fonts::Default) are one read-mostly cache of mapped font
// files for every window and thread. The application object (gui/app.h), which also owns the Run key of
// start-at-login, is made by the program's main function and outlives this root.
//
// Threads: made and destroyed on the thread that runs Run (whose message loop serves the display
// listener's window); the getters may be called from any thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "action/brightness_queue.h"
#include "action/builtins.h"
#include "action/registry.h"
#include "action/services.h"
#include "action/toast.h"
#include "app/runtime.h"
#include "base/log.h"
#include "gui/app.h"
#include "osd/capsule.h"
#include "platform/audio.h"
#include "platform/brightness.h"
#include "platform/display_changes.h"
#include "platform/system_ports.h"
#include "platform/vdesktop.h"
#include "trigger/builtins.h"
#include "trigger/registry.h"

namespace vantrel::app {

// The lists of kinds the program knows, made from the services the kinds work through. The built-in
// lists (trigger/builtins.h, action/builtins.h) unless a test gives stand-ins.
struct ProgramKinds {
  std::function<std::vector<trigger::Kind>(const trigger::Services& services)> triggers =
      &trigger::BuiltinKinds;
  std::function<std::vector<action::Kind>(const action::Services& services)> actions = &action::BuiltinKinds;
};

class Program {
 public:
  // Every member of `system` is set.
  Program(std::shared_ptr<base::Logger> log, gui::Application& app, platform::SystemPorts system,
          const ProgramKinds& kinds = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  const std::shared_ptr<base::Logger>& logger() const { return log_; }
  gui::Application& application() { return app_; }
  action::Toasts& toasts() { return toasts_; }
  platform::Audio& audio() { return audio_; }
  platform::BrightnessController& brightness() { return brightness_; }
  osd::Capsule& capsule() { return capsule_; }
  action::BrightnessQueue& brightness_queue() { return brightness_queue_; }
  const trigger::Registry& triggers() const { return triggers_; }
  const action::Registry& actions() const { return actions_; }
  // What the runtime works with, all from here.
  RuntimeServices runtime_services();

 private:
  const std::shared_ptr<base::Logger> log_;
  gui::Application& app_;
  const platform::SystemPorts system_;  // first made, last gone: everything below works through it
  action::Toasts toasts_;
  platform::Audio audio_;
  platform::BrightnessController brightness_;
  platform::VirtualDesktops desktops_;
  platform::DisplayChanges displays_;
  osd::Capsule capsule_;
  action::BrightnessQueue brightness_queue_;
  const action::Services action_services_;
  const trigger::Registry triggers_;
  const action::Registry actions_;
};

}  // namespace vantrel::app
