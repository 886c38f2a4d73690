#include "trigger/hotkey.h"

#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "base/sync.h"
#include "base/task.h"
#include "base/text.h"
#include "trigger/hotkey_port.h"
#include "trigger/params.h"

namespace vantrel::trigger {
namespace {

class HotkeyTrigger : public Trigger {
 public:
  HotkeyTrigger(HotkeyCombo combo, std::string text) : combo_(combo), hotkey_(std::move(text)) {}
  ~HotkeyTrigger() override { (void)Stop(); }

  std::string ID() const override { return kHotkeyType; }

  base::Status Start(const base::Context& ctx, EmitFunc emit) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (started_) {
      return {};
    }
    auto [child, cancel] = base::Context::WithCancel(ctx);
    // The registration happens on the hotkey thread; Start waits for its outcome, so that a combination
    // another program holds is the caller's error and not a trigger that silently never fires.
    auto outcome = std::make_shared<Registration>();
    thread_ = base::GuardedThread(
        "hotkey", [this, child = child, emit = std::move(emit), outcome] { Loop(child, emit, *outcome); });
    outcome->done.Wait();
    if (outcome->err) {
      thread_.Join();
      cancel();
      return *outcome->err;
    }
    cancel_ = std::move(cancel);
    started_ = true;
    return {};
  }

  base::Status Stop() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!started_) {
      return {};
    }
    started_ = false;
    cancel_();
    {
      // Only a live thread is told to quit: a thread id is reused once its thread has ended, and the
      // quit would then end some other message loop of this process.
      std::lock_guard<std::mutex> id_lock(id_mu_);
      if (thread_id_ != 0) {
        PostHotkeyQuit(thread_id_);
      }
    }
    thread_.Join();
    return {};
  }

 private:
  // What the hotkey thread reports to Start: `err` is written before `done` fires.
  struct Registration {
    base::OneShot done;
    std::optional<base::Error> err;
  };

  // The hotkey thread. A thread-owned hotkey is delivered to, and can only be removed by, the thread
  // that registered it, so the whole life of the registration is on this one thread.
  void Loop(const base::Context& ctx, const EmitFunc& emit, Registration& outcome) {
    // Start waits for the outcome: it is told on every way out, an exception's included.
    struct Tell {
      Registration& r;
      ~Tell() { r.done.Fire(); }
    } tell{outcome};
    std::unique_ptr<HotkeyPort> port = OpenHotkeyPort();
    {
      std::lock_guard<std::mutex> id_lock(id_mu_);
      thread_id_ = port->ThreadId();
    }
    struct ForgetId {
      HotkeyTrigger* self;
      ~ForgetId() {
        std::lock_guard<std::mutex> id_lock(self->id_mu_);
        self->thread_id_ = 0;
      }
    } forget{this};
    // A parent context that ended before the registration: nothing to register, nothing to report.
    if (ctx.Done()) {
      return;
    }
    if (base::Status st = port->Register(combo_.mods, combo_.vk); !st.ok()) {
      outcome.err = st.error();
      return;
    }
    outcome.done.Fire();
    for (;;) {
      const HotkeyPort::Message m = port->Next();
      if (m == HotkeyPort::Message::kQuit || m == HotkeyPort::Message::kFailed || ctx.Done()) {
        break;
      }
      if (m == HotkeyPort::Message::kHotkey && emit) {
        Event ev;
        ev.type = kHotkeyType;
        ev.timestamp = base::Clock::now();
        ev.payload.emplace("hotkey", hotkey_);
        emit(ev);
      }
    }
    port->Unregister();
  }

  const HotkeyCombo combo_;
  const std::string hotkey_;

  std::mutex mu_;  // guards started_, cancel_ and thread_; held across Start and Stop
  bool started_ = false;
  base::Context::CancelFunc cancel_;
  base::GuardedThread thread_;

  std::mutex id_mu_;  // guards thread_id_; never held while waiting
  std::uint32_t thread_id_ = 0;
};

}  // namespace

base::Result<HotkeyCombo> ParseHotkey(std::string_view text) {
  const std::string given(text);
  auto parsed = platform::ParseKeyCombo(text, platform::KeyNames::kLettersAndDigits);
  if (const auto* fault = std::get_if<platform::KeyComboFault>(&parsed)) {
    switch (fault->kind) {
      case platform::KeyComboFault::Kind::kEmptyPart:
        return base::Error(base::Format("hotkey: empty modifier in %q", {given}), &kHotkeyEmptyPart);
      case platform::KeyComboFault::Kind::kEndsWithPlus:
        return base::Error(base::Format("hotkey: empty modifier in %q", {given}), &kHotkeyEndsWithPlus);
      case platform::KeyComboFault::Kind::kMultipleKeys:
        return base::Error(base::Format("hotkey: multiple keys in %q", {given}), &kHotkeyMultipleKeys);
      case platform::KeyComboFault::Kind::kUnsupportedKey:
        return base::Error::WithCause(base::Format("hotkey: unsupported key %q", {fault->piece}),
                                      base::Error(fault->piece, &kHotkeyUnsupportedKey));
    }
  }
  const HotkeyCombo combo = std::get<HotkeyCombo>(parsed);
  if (combo.vk == 0) {
    return base::Error(base::Format("hotkey: missing key in %q", {given}), &kHotkeyMissingKey);
  }
  return combo;
}

base::Result<std::unique_ptr<Trigger>> NewHotkeyTrigger(const config::Params& params) {
  const auto it = params.find("hotkey");
  if (it == params.end() || !it->second.is_string() || it->second.get_ref<const std::string&>().empty()) {
    return base::Error(R"(hotkey: missing param "hotkey" (e.g. "ctrl+alt+d"))", &kHotkeyMissing);
  }
  const std::string& text = it->second.get_ref<const std::string&>();
  VT_ASSIGN_OR_RETURN(const HotkeyCombo combo, ParseHotkey(text));
  return std::unique_ptr<Trigger>(std::make_unique<HotkeyTrigger>(combo, text));
}

Kind HotkeyKind() {
  return {kHotkeyType,
          "全局快捷键",
          {config::ValueParam("hotkey", "快捷键", "hotkey", true, "ctrl+alt+d",
                              "点击后按下组合键：ctrl/alt/shift/win 加一个字母或数字，如 ctrl+alt+d")},
          NewHotkeyTrigger};
}

}  // namespace vantrel::trigger
