// Test helper: an Application whose main loop runs on a thread of its own, as the GUI thread.
#pragma once

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "base/sync.h"
#include "gui/app.h"

namespace vantrel::gui::testing {

class RunningApp {
 public:
  // `setup` runs before the loop starts (register listeners, set the name).
  template <typename Setup>
  explicit RunningApp(Setup setup) {
    setup(app);
    Start();
  }
  RunningApp() { Start(); }
  ~RunningApp() { (void)Stop(); }

  // Quits and waits for Run to return; its status.
  base::Status Stop() {
    if (thread_.joinable()) {
      app.Quit();
      thread_.join();
    }
    return status_;
  }
  // Waits for Run to return by itself.
  base::Status Join() {
    if (thread_.joinable()) {
      thread_.join();
    }
    return status_;
  }
  // Runs `fn` on the GUI thread and waits for it (or for the loop to drop it when quitting).
  template <typename F>
  void Sync(F fn) {
    auto done = std::make_shared<base::OneShot>();
    struct FireOnDrop {
      std::shared_ptr<base::OneShot> d;
      ~FireOnDrop() { d->Fire(); }
    };
    if (app.Post([&fn, guard = std::shared_ptr<FireOnDrop>(new FireOnDrop{done})] { fn(); })) {
      done->Wait();
    }
  }
  std::thread::id gui_thread() const { return gui_; }

  Application app;

 private:
  void Start() {
    // Shared: OneShot::Fire may still be touching it when Wait returns here.
    auto ready = std::make_shared<base::OneShot>();
    app.WhenReady([this, ready] {
      gui_ = std::this_thread::get_id();
      ready->Fire();
    });
    thread_ = std::thread([this] { status_ = app.Run(); });
    ready->Wait();
  }

  std::thread thread_;
  std::thread::id gui_;
  base::Status status_;
};

}  // namespace vantrel::gui::testing
