// A scriptable stand-in for the default render endpoint: a level and a mute state, result codes to
// return per method, writes that do not stick, and counters. The native build's NewSystemAudioDevice
// makes one of these; tests make their own. Safe from any thread (one lock over the state); like the real
// device, every scope runs in a pinned task of its own.
#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "platform/audio.h"

namespace vantrel::platform {

class FakeAudioDevice : public AudioDevice {
 public:
  struct State {
    float level = 0.5f;
    bool muted = false;
    // Failure to open the scope (the device's opening steps), returned without running the body.
    std::optional<base::Error> open_error;
    HResult get_level_hr = kSOk;
    HResult set_level_hr = kSOk;
    HResult get_mute_hr = kSOk;
    HResult set_mute_hr = kSOk;
    // Writes are accepted (S_OK) but change nothing.
    bool level_sticks = true;
    bool mute_sticks = true;
    // Counters.
    int scopes = 0;
    int level_writes = 0;
    int mute_writes = 0;
    int reads = 0;  // level and mute reads together
  };

  base::Status WithEndpoint(const std::function<base::Status(VolumeEndpoint&)>& fn) override {
    return RunPinnedCOMTask([&]() -> base::Status {
      {
        std::lock_guard<std::mutex> lock(mu_);
        ++state_.scopes;
        if (state_.open_error) {
          return *state_.open_error;
        }
      }
      Endpoint ep(*this);
      return fn(ep);
    });
  }

  // Changes the state under the lock.
  void Edit(const std::function<void(State&)>& edit) {
    std::lock_guard<std::mutex> lock(mu_);
    edit(state_);
  }
  State Get() const {
    std::lock_guard<std::mutex> lock(mu_);
    return state_;
  }
  // Called (outside the lock) after every level or mute read, with the number of reads so far; tests
  // use it to widen races or to change the state between a read-back and the caller's next look.
  void OnRead(std::function<void(int reads)> hook) {
    std::lock_guard<std::mutex> lock(mu_);
    on_read_ = std::move(hook);
  }

 private:
  class Endpoint : public VolumeEndpoint {
   public:
    explicit Endpoint(FakeAudioDevice& d) : d_(d) {}
    HResult GetMasterVolumeLevelScalar(float* level) override {
      return Read(&State::get_level_hr, &State::level, level);
    }
    HResult SetMasterVolumeLevelScalar(float level) override {
      return Write(&State::set_level_hr, &State::level_writes, &State::level_sticks, &State::level, level);
    }
    HResult GetMute(bool* muted) override { return Read(&State::get_mute_hr, &State::muted, muted); }
    HResult SetMute(bool muted) override {
      return Write(&State::set_mute_hr, &State::mute_writes, &State::mute_sticks, &State::muted, muted);
    }

   private:
    // One read: the scripted result, the value when that is success, then the read hook.
    template <typename T>
    HResult Read(HResult State::*result, T State::*value, T* out) {
      HResult hr;
      {
        std::lock_guard<std::mutex> lock(d_.mu_);
        hr = d_.state_.*result;
        if (hr == kSOk) {
          *out = d_.state_.*value;
        }
      }
      d_.AfterRead();
      return hr;
    }

    // One write: the scripted result; a successful one is counted and kept where writes stick.
    template <typename T>
    HResult Write(HResult State::*result, int State::*writes, bool State::*sticks, T State::*value, T v) {
      std::lock_guard<std::mutex> lock(d_.mu_);
      if (d_.state_.*result != kSOk) {
        return d_.state_.*result;
      }
      ++(d_.state_.*writes);
      if (d_.state_.*sticks) {
        d_.state_.*value = v;
      }
      return kSOk;
    }

    FakeAudioDevice& d_;
  };

  void AfterRead() {
    std::function<void(int)> hook;
    int reads;
    {
      std::lock_guard<std::mutex> lock(mu_);
      reads = ++state_.reads;
      hook = on_read_;
    }
    if (hook) {
      hook(reads);
    }
  }

  mutable std::mutex mu_;
  State state_;
  std::function<void(int)> on_read_;
};

}  // namespace vantrel::platform
