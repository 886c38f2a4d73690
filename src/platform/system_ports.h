// This build's system adapters in one record: the audio device, the key sink, the brightness system,
// the virtual-desktop shell, the foreground probe and the shell launcher. The program's composition root
// (app/program.h) owns one for its whole life and lends each adapter to what works through it; a test
// that runs the program gives its own, built from stand-ins it keeps an eye on. Plain record; every
// adapter in it is safe from any thread.
#pragma once

#include <memory>

#include "platform/audio.h"
#include "platform/brightness.h"
#include "platform/keys.h"
#include "platform/shell.h"
#include "platform/vdesktop.h"

namespace vantrel::platform {

struct SystemPorts {
  std::unique_ptr<AudioDevice> audio;
  std::unique_ptr<KeySink> keys;  // the media keys and the desktop switch's key sequences
  std::unique_ptr<BrightnessSystem> brightness;
  std::unique_ptr<DesktopShell> desktops;
  std::unique_ptr<ForegroundProbe> foreground;
  std::unique_ptr<ShellLauncher> shell;
};

// New adapters of this build, every member set: Win32 and COM on Windows; natively the stand-ins that
// record or simulate (FakeAudioDevice, RecordingKeySink, SimulatedBrightness, a FakeDesktopShell without
// a desktop manager, FakeForegroundProbe, RecordingShellLauncher).
SystemPorts NewSystemPorts();

}  // namespace vantrel::platform
