#include "platform/display_changes.h"

#include <utility>

namespace vantrel::platform {

DisplayChanges::~DisplayChanges() {
  // A hold left behind would reach a hub that is gone, and a running listener would tell it of changes.
  if (holds_ != 0) {
    base::Fatal("display changes: destroyed while held");
  }
}

DisplayChanges::Listening& DisplayChanges::Listening::operator=(Listening&& other) noexcept {
  if (this != &other) {
    Release();
    hub_ = std::exchange(other.hub_, nullptr);
  }
  return *this;
}

void DisplayChanges::Listening::Release() {
  if (DisplayChanges* hub = std::exchange(hub_, nullptr)) {
    hub->Drop();
  }
}

DisplayChanges::Listening DisplayChanges::Listen() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!listener_) {
    auto started = sys::StartDisplayListener(*this);
    if (!started.ok()) {
      return Listening();
    }
    listener_ = std::move(started).value();
  }
  ++holds_;
  return Listening(this);
}

base::Status DisplayChanges::ListenHere() {
  std::lock_guard<std::mutex> lock(mu_);
  if (listener_) {
    return base::Error("display changes: listening already");
  }
  auto started = sys::StartDisplayListener(*this, sys::ListenerThread::kCaller);
  if (!started.ok()) {
    return started.error();
  }
  listener_ = std::move(started).value();
  here_ = true;
  return {};
}

void DisplayChanges::Drop() {
  std::unique_ptr<Listener> last;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (--holds_ == 0 && !here_) {
      last = std::move(listener_);
    }
  }
  // Stopped outside the lock: a new hold meanwhile starts a listener of its own.
}

}  // namespace vantrel::platform
