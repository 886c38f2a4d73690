// Hearing that the display configuration changed: a monitor added, removed, resized or moved, a
// resolution or a work area changed. The system tells its top-level windows (WM_DISPLAYCHANGE, and
// WM_SETTINGCHANGE for the work area); a listener of the platform's own (a hidden window on Windows, the
// simulated desktop natively) hears it and counts it. The window lives on a thread of its own, or on
// the owner's thread when the owner runs a message loop there for the hub's whole life (ListenHere):
// the program's GUI thread hosts it, which spares a thread (and its stack) for a message a day. Readers keep
// the count they read the monitors at and read them again when the count has moved, so a pointer move costs
// one atomic load and nothing wakes while the displays stay as they are.
//
// One per program, owned by its composition root (app/program.h) and given to whatever reads the monitors
// (the pointer triggers' layouts); tests make their own. The listener runs while at least one Listening
// hold lives: the first hold starts it, the last one stops it (and waits for its thread). Every hold must
// be dropped before the hub is destroyed. Holds are taken and dropped on any thread; the count may be read
// on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/error.h"

namespace vantrel::platform {

class DisplayChanges {
 public:
  DisplayChanges() = default;
  ~DisplayChanges();
  DisplayChanges(const DisplayChanges&) = delete;
  DisplayChanges& operator=(const DisplayChanges&) = delete;

  // A hold on the listener. Move-only; dropping it lets the listener go with the last hold.
  class Listening {
   public:
    Listening() = default;
    Listening(Listening&& other) noexcept : hub_(other.hub_) { other.hub_ = nullptr; }
    Listening& operator=(Listening&& other) noexcept;
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;
    ~Listening() { Release(); }

    // False when the system listener could not start: changes then go unheard, and a reader has to
    // look at the system itself from time to time.
    bool heard() const { return hub_ != nullptr; }

   private:
    friend class DisplayChanges;
    explicit Listening(DisplayChanges* hub) : hub_(hub) {}
    void Release();
    DisplayChanges* hub_ = nullptr;
  };

  // Starts the listener when none runs; once this returns, every later change is counted.
  Listening Listen();

  // Starts a listener on the calling thread that lives as long as the hub, which later holds share
  // instead of starting one on a thread of their own. The thread must dispatch its messages while the
  // hub lives and destroy the hub. Call before any hold; an error leaves Listen as it was.
  base::Status ListenHere();

  // How many changes were heard since the hub was made. Read it before reading the monitors: a
  // change during the read then shows as a new count at the next look.
  std::uint64_t Count() const { return count_.load(std::memory_order_acquire); }

  // Called by the listener (on its own thread) when the system says the displays changed.
  void Changed() { count_.fetch_add(1, std::memory_order_acq_rel); }

  // The system's listener: runs from its start until it is destroyed.
  class Listener {
   public:
    virtual ~Listener() = default;
  };

 private:
  void Drop();

  std::atomic<std::uint64_t> count_{0};
  std::mutex mu_;  // guards holds_ and listener_; held while the listener starts and stops
  int holds_ = 0;
  std::unique_ptr<Listener> listener_;
  bool here_ = false;  // listener_ is ListenHere's and stays
};

namespace sys {

enum class ListenerThread { kOwn, kCaller };
// Starts the system's listener, which calls `hub.Changed()` at each change (platform adapter), on a
// thread of its own or on the calling thread (whose message loop then serves it; the listener must be
// destroyed on that thread). Returns once it listens.
base::Result<std::unique_ptr<DisplayChanges::Listener>> StartDisplayListener(
    DisplayChanges& hub, ListenerThread thread = ListenerThread::kOwn);

}  // namespace sys

}  // namespace vantrel::platform
