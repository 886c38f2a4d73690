// A scriptable stand-in for the shell's desktop manager: a list of desktops and the current one, which
// layout the shell answers to (A, B or none), result codes to return per step, and a count of the
// objects alive so that tests can see every one released. The native build's NewSystemDesktopShell
// makes one of these with no manager; tests make their own. Safe from any thread (one lock over the state).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/vdesktop.h"

namespace vantrel::platform {

class FakeDesktopShell : public DesktopShell {
 public:
  struct State {
    HResult create_hr = kSOk;
    std::string layout = "A";  // "A", "B" or "" (the shell knows neither interface)
    HResult query_hr = kENoInterface;
    std::vector<ComGUID> desktops;
    int current = 0;
    HResult get_current_hr = kSOk;
    HResult get_desktops_hr = kSOk;
    HResult get_count_hr = kSOk;
    std::set<std::uint32_t> unreadable;  // GetAt fails for these indexes
    HResult switch_hr = kSOk;
    // Results.
    std::vector<std::string> queried;  // layouts asked for, in order
    std::vector<int> switched_to;      // indexes SwitchDesktop was called with
    int alive = 0;                     // objects not yet released (shell, manager, arrays, desktops)
    int scopes = 0;
    int creates = 0;  // CreateShell calls
  };

  // A shell with `n` desktops, the current one at `current`, answering to `layout`.
  static void Desktops(State& s, int n, int current) {
    s.desktops.clear();
    for (int i = 0; i < n; ++i) {
      ComGUID g;
      g.data1 = 0x1000u + static_cast<std::uint32_t>(i);
      s.desktops.push_back(g);
    }
    s.current = current;
  }

  base::Status InComScope(const std::function<base::Status(ShellServices&)>& fn) override {
    return RunPinnedCOMTask([&]() -> base::Status {
      Edit([](State& s) { ++s.scopes; });
      Services services(*this);
      return fn(services);
    });
  }

  void Edit(const std::function<void(State&)>& edit) {
    std::lock_guard<std::mutex> lock(mu_);
    edit(state_);
  }
  State Get() const {
    std::lock_guard<std::mutex> lock(mu_);
    return state_;
  }

 private:
  // Every object counts itself alive while it exists.
  struct Tracked {
    explicit Tracked(FakeDesktopShell& s) : shell(s) {
      shell.Edit([](State& st) { ++st.alive; });
    }
    ~Tracked() {
      shell.Edit([](State& st) { --st.alive; });
    }
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    FakeDesktopShell& shell;
  };

  class Desktop : public ShellDesktop, Tracked {
   public:
    Desktop(FakeDesktopShell& s, int index) : Tracked(s), index_(index) {}
    HResult GetID(ComGUID* id) override {
      const State st = shell.Get();
      *id = st.desktops.at(static_cast<std::size_t>(index_));
      return kSOk;
    }
    int index() const { return index_; }

   private:
    int index_;
  };

  class Array : public DesktopArray, Tracked {
   public:
    explicit Array(FakeDesktopShell& s) : Tracked(s) {}
    HResult GetCount(std::uint32_t* count) override {
      const State st = shell.Get();
      if (st.get_count_hr == kSOk) {
        *count = static_cast<std::uint32_t>(st.desktops.size());
      }
      return st.get_count_hr;
    }
    HResult GetAt(std::uint32_t index, DesktopRef* out) override {
      const State st = shell.Get();
      if (index >= st.desktops.size() || st.unreadable.count(index) != 0) {
        return kEFail;
      }
      *out = std::make_unique<Desktop>(shell, static_cast<int>(index));
      return kSOk;
    }
  };

  class Manager : public DesktopManager, Tracked {
   public:
    explicit Manager(FakeDesktopShell& s) : Tracked(s) {}
    HResult GetCurrentDesktop(DesktopRef* out) override {
      const State st = shell.Get();
      if (st.get_current_hr != kSOk) {
        return st.get_current_hr;
      }
      *out = std::make_unique<Desktop>(shell, st.current);
      return kSOk;
    }
    HResult GetDesktops(std::unique_ptr<DesktopArray>* out) override {
      const State st = shell.Get();
      if (st.get_desktops_hr != kSOk) {
        return st.get_desktops_hr;
      }
      *out = std::make_unique<Array>(shell);
      return kSOk;
    }
    HResult GetAdjacentDesktop(ShellDesktop& from, int direction, DesktopRef* out) override {
      const State st = shell.Get();
      const int next = static_cast<Desktop&>(from).index() + (direction == kAdjacentLeft ? -1 : 1);
      if (next < 0 || next >= static_cast<int>(st.desktops.size())) {
        return kElementNotFound;
      }
      *out = std::make_unique<Desktop>(shell, next);
      return kSOk;
    }
    HResult SwitchDesktop(ShellDesktop& to) override {
      const int index = static_cast<Desktop&>(to).index();
      HResult hr = kSOk;
      shell.Edit([&](State& st) {
        hr = st.switch_hr;
        if (hr == kSOk) {
          st.current = index;
          st.switched_to.push_back(index);
        }
      });
      return hr;
    }
  };

  class Services : public ShellServices {
   public:
    explicit Services(FakeDesktopShell& s) : s_(s) {}
    HResult CreateShell() override {
      s_.Edit([](State& st) { ++st.creates; });
      const State st = s_.Get();
      if (st.create_hr == kSOk) {
        provider_ = std::make_unique<Tracked>(s_);
      }
      return st.create_hr;
    }
    HResult QueryManager(const DesktopLayout& layout, std::unique_ptr<DesktopManager>* out) override {
      State st;
      s_.Edit([&](State& x) {
        x.queried.push_back(layout.name);
        st = x;
      });
      if (!provider_ || st.layout != layout.name) {
        return st.query_hr;
      }
      *out = std::make_unique<Manager>(s_);
      return kSOk;
    }
    void ReleaseShell() override { provider_.reset(); }

   private:
    FakeDesktopShell& s_;
    std::unique_ptr<Tracked> provider_;
  };

  mutable std::mutex mu_;
  State state_;
};

// A foreground probe that answers what it is told: Task View of the shell (pid 100) unless set.
class FakeForegroundProbe : public ForegroundProbe {
 public:
  static constexpr const char* kTaskView = "MultitaskingViewFrame";

  ForegroundOwners Query() override {
    std::lock_guard<std::mutex> lock(mu_);
    ++queries_;
    if (!script_.empty()) {
      owners_ = script_.front();
      script_.erase(script_.begin());
    }
    return owners_;
  }
  void Set(ForegroundOwners owners) {
    std::lock_guard<std::mutex> lock(mu_);
    owners_ = std::move(owners);
    script_.clear();
  }
  // The answers of the next queries in order; the last one stays.
  void Script(std::vector<ForegroundOwners> answers) {
    std::lock_guard<std::mutex> lock(mu_);
    script_ = std::move(answers);
  }
  int queries() const {
    std::lock_guard<std::mutex> lock(mu_);
    return queries_;
  }

 private:
  mutable std::mutex mu_;
  ForegroundOwners owners_{100, 100, kTaskView};
  std::vector<ForegroundOwners> script_;
  int queries_ = 0;
};

}  // namespace vantrel::platform
