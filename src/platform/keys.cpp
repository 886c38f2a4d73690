/*
 * Sends lists of key events through a KeySink and provides a sink that keeps them in memory.
 * SendKeys turns a short count from the sink into an error. RecordingKeySink stores what it took
 * of each injection under its mutex, and Batches and Events return copies of that.
 */
#include "platform/keys.h"

#include "base/text.h"

namespace vantrel::platform {

std::string KeyEventText(const KeyEvent& e) {
  return base::Format("0x%02X %s", {e.vk, e.up ? "up" : "down"});
}

bool IsExtendedKey(std::uint16_t vk) {
  // Page Up, Page Down, End, Home and the arrows; Insert and Delete; both Windows keys and the
  // context-menu key; the volume, media and launch keys.
  return (vk >= 0x21 && vk <= 0x28) || vk == 0x2D || vk == 0x2E || (vk >= 0x5B && vk <= 0x5D) ||
         (vk >= 0xA6 && vk <= 0xB7);
}

base::Status SendKeys(KeySink& sink, const std::vector<KeyEvent>& events) {
  if (events.empty()) {
    return {};
  }
  const InjectResult r = sink.Inject(events);
  if (r.injected != events.size()) {
    return base::Error(
        base::Format("send input: injected %d of %d: %v", {r.injected, events.size(), r.last_error}));
  }
  return {};
}

InjectResult RecordingKeySink::Inject(const std::vector<KeyEvent>& events) {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<KeyEvent> taken = events;
  // A negative limit means no limit. With a limit of 2, five events are cut to the first two, and
  // SendKeys then reports 2 of 5.
  if (limit_ >= 0 && taken.size() > static_cast<std::size_t>(limit_)) {
    taken.resize(static_cast<std::size_t>(limit_));
  }
  // Only the events taken are recorded; with a limit of 0 that is still one batch, an empty one.
  batches_.push_back(taken);
  InjectResult r{taken.size(), {}};
  if (taken.size() != events.size()) {
    r.last_error = message_;
  }
  return r;
}

std::vector<std::vector<KeyEvent>> RecordingKeySink::Batches() const {
  std::lock_guard<std::mutex> lock(mu_);
  return batches_;
}

std::vector<KeyEvent> RecordingKeySink::Events() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<KeyEvent> all;
  for (const auto& b : batches_) {
    all.insert(all.end(), b.begin(), b.end());
  }
  return all;
}

void RecordingKeySink::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  batches_.clear();
}

void RecordingKeySink::LimitTo(int n, std::string message) {
  std::lock_guard<std::mutex> lock(mu_);
  limit_ = n;
  message_ = std::move(message);
}

}  // namespace vantrel::platform
