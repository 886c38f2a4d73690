// Key injection: SendKeys puts a list of key events into the system's input stream in one piece, so
// that no other injected input falls between them. The system's injection is behind KeySink (SendInput
// on Windows, windows/keys_win.cpp); the native build records instead (RecordingKeySink), and tests use
// the same recorder. A sink is owned by whoever made it (the program's composition root, a test).
// Every function may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"

namespace vantrel::platform {

// Virtual-key codes the program injects.
inline constexpr std::uint16_t kVkVolumeMute = 0xAD;
inline constexpr std::uint16_t kVkVolumeDown = 0xAE;
inline constexpr std::uint16_t kVkVolumeUp = 0xAF;
inline constexpr std::uint16_t kVkMediaNextTrack = 0xB0;
inline constexpr std::uint16_t kVkMediaPrevTrack = 0xB1;
inline constexpr std::uint16_t kVkMediaStop = 0xB2;
inline constexpr std::uint16_t kVkMediaPlayPause = 0xB3;
inline constexpr std::uint16_t kVkLeftWin = 0x5B;
inline constexpr std::uint16_t kVkShift = 0x10;
inline constexpr std::uint16_t kVkControl = 0x11;
inline constexpr std::uint16_t kVkAlt = 0x12;
inline constexpr std::uint16_t kVkTab = 0x09;
inline constexpr std::uint16_t kVkReturn = 0x0D;
inline constexpr std::uint16_t kVkLeft = 0x25;
inline constexpr std::uint16_t kVkRight = 0x27;

// One key going down (up false) or up.
struct KeyEvent {
  std::uint16_t vk = 0;
  bool up = false;

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Keys that sit outside the main block of a keyboard (arrows, the navigation block, the Windows keys,
// the media keys). Injected without saying so, the system takes an arrow for the number pad's key when
// Num Lock is on, and Shift+arrow stops selecting.
bool IsExtendedKey(std::uint16_t vk);

// "0xAF down", for test messages and records.
std::string KeyEventText(const KeyEvent& e);
// How test frameworks print a key event.
inline void PrintTo(const KeyEvent& e, std::ostream* os) { *os << KeyEventText(e); }

// What the system did with one injection: how many events it took and, when it took fewer than given,
// its last-error message.
struct InjectResult {
  std::size_t injected = 0;
  std::string last_error;
};

// The system's input stream. Inject puts all events in as one piece.
class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual InjectResult Inject(const std::vector<KeyEvent>& events) = 0;
};

// A new sink of this build: SendInput on Windows, a fresh recorder (RecordingKeySink) in the native build.
std::unique_ptr<KeySink> NewSystemKeys();

// Injects `events` in one piece, in order. An empty list succeeds without touching the system. When the
// system takes fewer events than given: "send input: injected %d of %d: %v" (for example input blocked
// into a window of higher integrity).
base::Status SendKeys(KeySink& sink, const std::vector<KeyEvent>& events);

// Records every injection as one batch; can be told to take only the first N events of the next
// injections, as a system that blocks input would.
class RecordingKeySink : public KeySink {
 public:
  InjectResult Inject(const std::vector<KeyEvent>& events) override;

  // Every injection so far, one batch each.
  std::vector<std::vector<KeyEvent>> Batches() const;
  // All events of all batches in order.
  std::vector<KeyEvent> Events() const;
  void Clear();
  // From now on take at most `n` events of each injection (-1: all) and report `message`.
  void LimitTo(int n, std::string message = "access denied");

 private:
  mutable std::mutex mu_;
  std::vector<std::vector<KeyEvent>> batches_;
  int limit_ = -1;
  std::string message_;
};

}  // namespace vantrel::platform
