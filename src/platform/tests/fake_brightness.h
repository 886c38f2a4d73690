// Fake displays for the brightness tests: monitors that answer DDC/CI, refuse it, answer slowly or have a
// range other than 0..100, grouped into displays, and an in-memory gamma ramp. The controller calls
// them under its lock; tests read the counters once the calls have ended.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/sync.h"
#include "platform/brightness.h"

namespace vantrel::platform::testing {

class FakeMonitor : public DdcMonitor {
 public:
  FakeMonitor(std::uint32_t minimum, std::uint32_t current, std::uint32_t maximum)
      : levels_{minimum, current, maximum} {}

  // A monitor that answers, 0..100 at `current`.
  static FakeMonitor Answering(std::uint32_t current) { return FakeMonitor(0, current, 100); }
  // A monitor that does not speak DDC/CI: every call fails.
  static FakeMonitor Refusing() {
    FakeMonitor m(0, 50, 100);
    m.refuse_get = m.refuse_set = true;
    return m;
  }

  bool GetBrightness(MonitorLevels* out) override {
    Wait();
    ++gets;
    if (refuse_get || (fail_read_back && sets > 0)) {
      return false;
    }
    *out = levels_;
    return true;
  }
  bool SetBrightness(std::uint32_t value) override {
    Wait();
    ++sets;
    if (refuse_set) {
      return false;
    }
    set_values.push_back(value);
    levels_.current = value;
    return true;
  }
  std::uint32_t current() const { return levels_.current; }

  // Makes the monitor slow: every call signals `entered` and then waits for `release`.
  void MakeSlow(base::OneShot* entered, base::OneShot* release) {
    entered_ = entered;
    release_ = release;
  }

  bool refuse_get = false;
  bool refuse_set = false;
  bool fail_read_back = false;  // reads fail once a set went through
  std::atomic<int> gets{0};
  std::atomic<int> sets{0};
  std::vector<std::uint32_t> set_values;

  FakeMonitor(const FakeMonitor& o)
      : refuse_get(o.refuse_get),
        refuse_set(o.refuse_set),
        fail_read_back(o.fail_read_back),
        levels_(o.levels_) {}

 private:
  void Wait() {
    if (entered_) {
      entered_->Fire();
    }
    if (release_) {
      release_->Wait();
    }
  }

  MonitorLevels levels_;
  base::OneShot* entered_ = nullptr;
  base::OneShot* release_ = nullptr;
};

struct FakeDisplay {
  std::vector<FakeMonitor*> monitors;
  std::optional<base::Error> count_error;  // counting the physical monitors fails with it
  bool open_fails = false;                 // counting works, fetching the monitors does not
  // Where the display is on the screen (right and bottom exclusive), for DisplayAt.
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class FakeBrightnessSystem : public BrightnessSystem {
 public:
  FakeBrightnessSystem() { ramp = IdentityRamp(257); }

  static GammaRamp IdentityRamp(int slope) {
    GammaRamp r;
    for (std::size_t i = 0; i < 256; ++i) {
      const auto v = static_cast<std::uint16_t>(std::min<std::size_t>(i * slope, 65535));
      r.values[i] = r.values[256 + i] = r.values[512 + i] = v;
    }
    return r;
  }

  base::Result<std::vector<DisplayId>> Displays() override {
    if (enumerate_error) {
      return *enumerate_error;
    }
    std::vector<DisplayId> ids;
    for (std::size_t i = 0; i < displays.size(); ++i) {
      ids.push_back(i);
    }
    return ids;
  }

  Opened OpenMonitors(DisplayId id) override {
    FakeDisplay& d = displays[id];
    if (d.count_error) {
      return {nullptr, d.count_error};
    }
    if (d.open_fails) {
      return {};
    }
    ++opened;
    return {std::make_unique<Group>(this, d.monitors), std::nullopt};
  }

  std::optional<DisplayId> DisplayAt(std::int32_t x, std::int32_t y) override {
    for (std::size_t i = 0; i < displays.size(); ++i) {
      const FakeDisplay& d = displays[i];
      if (d.left <= x && x < d.right && d.top <= y && y < d.bottom) {
        return i;
      }
    }
    return std::nullopt;
  }

  base::Result<GammaRamp> ReadGammaRamp() override {
    ++ramp_reads;
    if (read_error) {
      return *read_error;
    }
    return ramp;
  }

  base::Status WriteGammaRamp(const GammaRamp& r) override {
    ++ramp_writes;
    if (write_error) {
      return *write_error;
    }
    ramp = r;
    return {};
  }

  std::vector<FakeDisplay> displays;
  std::optional<base::Error> enumerate_error;
  std::optional<base::Error> read_error;
  std::optional<base::Error> write_error;
  GammaRamp ramp;
  std::atomic<int> opened{0};
  int closed = 0;
  int ramp_reads = 0;
  int ramp_writes = 0;

 private:
  class Group : public PhysicalMonitors {
   public:
    Group(FakeBrightnessSystem* owner, std::vector<FakeMonitor*> monitors)
        : owner_(owner), monitors_(std::move(monitors)) {}
    ~Group() override { ++owner_->closed; }
    std::size_t Count() const override { return monitors_.size(); }
    DdcMonitor& At(std::size_t i) override { return *monitors_[i]; }

   private:
    FakeBrightnessSystem* owner_;
    std::vector<FakeMonitor*> monitors_;
  };
};

}  // namespace vantrel::platform::testing
