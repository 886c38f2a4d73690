#include "app/osdwheel.h"

#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "action/notify.h"
#include "app/runtime.h"

namespace vantrel::app {
namespace {

using platform::MouseEvent;

// Every decision is the filter's, so the hook queues nothing: this message number belongs to no mouse
// event. The hook then wakes the task only to record a filter failure, not for every pointer move of
// the desktop.
constexpr std::uint32_t kQueueNoMessage = std::numeric_limits<std::uint32_t>::max();

const char* KindName(osd::Kind k) {
  switch (k) {
    case osd::Kind::kMute:
      return "mute";
    case osd::Kind::kBrightness:
      return "brightness";
    case osd::Kind::kVolume:
      break;
  }
  return "volume";
}

}  // namespace

OsdPointer::OsdPointer(OsdPointerDeps deps)
    : deps_(std::move(deps)),
      capsule_(*deps_.capsule),
      audio_(*deps_.audio),
      log_(deps_.logger),
      hook_(platform::kOsdHookCapacity, kQueueNoMessage, platform::HookSharing::kSharedFirst, nullptr,
            &wake_) {}

OsdPointer::~OsdPointer() {
  if (cancel_) {
    cancel_();
  }
  task_.Join();
  (void)hook_.Stop();
}

base::Status OsdPointer::Start(const base::Context& parent) {
  if (cancel_) {
    return {};
  }
  auto [ctx, cancel] = base::Context::WithCancel(parent);
  cancel_ = std::move(cancel);
  hook_.SetFilter([this](const MouseEvent& ev) { return Filter(ev); });
  if (base::Status st = hook_.Start(deps_.hook_install_wait); !st.ok()) {
    log_->Warn("osd mouse hook failed", {{"err", st.error()}});
    // A hook thread that installs after the wait would otherwise swallow presses and wheel turns on the
    // capsule that no task acts on.
    hook_.SetFilter(nullptr);
    (void)hook_.Stop();
    cancel_();
    return st;
  }
  task_running_.store(true);
  task_ = base::GuardedThread("osd.pointer", [this, ctx = ctx] {
    Loop(ctx);
    task_running_.store(false);
  });
  return {};
}

// --- Hook thread ---------------------------------------------------------------------------------

bool OsdPointer::Filter(const MouseEvent& ev) noexcept {
  switch (ev.message) {
    case platform::kMouseMove:
      // The glow's redraw is posted to the GUI thread, which takes the toolkit's lock: the task does that.
      if (capsule_.PointerInsideAt(ev.x, ev.y) ? capsule_.MarkHover(ev.x, ev.y) : capsule_.UnmarkHover()) {
        hover_signal_.Offer();
      }
      if (drag_active_.load(std::memory_order_acquire)) {
        UpdateDrag(ev.x, ev.y);
      }
      return false;
    case platform::kLeftButtonDown:
      if (capsule_.PointerInsideAt(ev.x, ev.y)) {
        BeginDrag(ev.x, ev.y);
        return true;
      }
      // A drag whose release was never seen ends at the next press elsewhere, which passes on.
      if (drag_active_.load(std::memory_order_acquire)) {
        EndDrag();
      }
      return false;
    case platform::kLeftButtonUp:
      if (drag_active_.load(std::memory_order_acquire)) {
        EndDrag();
        return true;
      }
      return false;
    case platform::kMouseWheel:
      if (capsule_.PointerInsideAt(ev.x, ev.y)) {
        // One step per message, whatever its delta; a full queue drops it.
        (void)wheel_.Offer(platform::WheelDelta(ev) > 0);
        return true;
      }
      return false;
    default:
      return false;
  }
}

void OsdPointer::BeginDrag(int x, int y) noexcept {
  drag_target_.store(capsule_.PercentAt(x, y), std::memory_order_relaxed);
  moves_.store(0, std::memory_order_relaxed);
  begin_pending_.store(true, std::memory_order_release);
  drag_active_.store(true, std::memory_order_release);
  capsule_.SetDragging(true);  // keeps the capsule up
  drag_signal_.Offer();
}

void OsdPointer::UpdateDrag(int x, int y) noexcept {
  drag_target_.store(capsule_.PercentAt(x, y), std::memory_order_relaxed);
  move_x_.store(x, std::memory_order_relaxed);
  move_y_.store(y, std::memory_order_relaxed);
  // Only this thread writes the count.
  moves_.store(moves_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  drag_signal_.Offer();
}

void OsdPointer::EndDrag() noexcept {
  drag_active_.store(false, std::memory_order_release);
  capsule_.SetDragging(false);
  drag_signal_.Offer();  // the drag's final apply
}

// --- Tasks ---------------------------------------------------------------------------------------

void OsdPointer::Loop(const base::Context& ctx) {
  const std::uint64_t id = ctx.OnDone([this] { wake_.Kick(); });
  while (!ctx.Done()) {
    if (Work(ctx)) {
      continue;
    }
    // Sleeping is announced before the last look, so that an offer made after the look wakes the task.
    wake_.WillSleep();
    if (ctx.Done() || drag_signal_.Pending() || !wheel_.Empty() || hover_signal_.Pending()) {
      wake_.Awake();
      continue;
    }
    if (hook_.core()->FailurePending()) {
      // Recorded at most once per gap: look again when the gap has passed.
      (void)wake_.WaitFor(
          std::chrono::duration_cast<std::chrono::milliseconds>(platform::kFilterFailureRecordGap));
    } else {
      wake_.Wait();
    }
    wake_.Awake();
  }
  ctx.RemoveOnDone(id);
  (void)hook_.Stop();
}

bool OsdPointer::Work(const base::Context& ctx) {
  // The signal holds at most one offer and the take folds every later one into it, so a slow monitor
  // never builds a backlog of levels: each apply uses the newest target.
  bool worked = drag_signal_.TakeAndRun([this] {
    try {
      ApplyDrag();
    } catch (...) {
      log_->Error("osd drag panic", {{"panic", base::CurrentExceptionText()}});
    }
  });
  // One step per round, so that a drag's newest level comes between the steps of a long turn.
  if (std::optional<bool> up = wheel_.TryTake()) {
    worked = true;
    try {
      AdjustFromOSD(ctx, *up);
    } catch (...) {
      log_->Error("osd scroll panic", {{"panic", base::CurrentExceptionText()}});
    }
  }
  worked |= hover_signal_.TakeAndRun([this] {
    try {
      capsule_.RedrawHover();
    } catch (...) {
      log_->Error("osd hover panic", {{"panic", base::CurrentExceptionText()}});
    }
  });
  hook_.core()->ReportFilterFailures();
  return worked;
}

void OsdPointer::ApplyDrag() {
  const int t = drag_target_.load(std::memory_order_relaxed);
  std::string kind = KindName(drag_content_.kind);
  if (begin_pending_.exchange(false, std::memory_order_acq_rel)) {
    drag_content_ = capsule_.Snapshot();
    drag_content_.muted = false;
    kind = KindName(drag_content_.kind);
    moves_seen_ = 0;
    moves_logged_ = 0;
    if (drag_content_.kind == osd::Kind::kMute) {
      if (base::Status st = audio_.SetMute(false); !st.ok()) {
        log_->Warn("osd drag unmute failed", {{"err", st.error()}});
      }
      drag_content_.kind = osd::Kind::kVolume;  // the capsule turns into the volume kind
    }
    drag_content_.percent = t;
    capsule_.Show(drag_content_);
    last_applied_ = t;
    log_->Debug("osd drag begin", {{"percent", t}, {"kind", kind}});
  } else if (last_applied_ != t) {
    drag_content_.percent = t;
    capsule_.Show(drag_content_);
    last_applied_ = t;
    log_->Debug("osd drag preview", {{"percent", t}});
  }
  LogMoves();

  // Applied also when it did not change: the release's apply makes sure the level ends where the
  // pointer let go, whatever an earlier apply reported.
  std::optional<base::Error> err;
  if (drag_content_.kind == osd::Kind::kBrightness) {
    err = deps_.set_brightness(t).error;
  } else if (base::Status st = audio_.SetMasterVolumePercent(t); !st.ok()) {
    err = st.error();
  }
  if (err) {
    log_->Warn("osd drag adjust failed", {{"kind", kind}, {"percent", t}, {"err", *err}});
  }
}

void OsdPointer::LogMoves() {
  const int moves = moves_.load(std::memory_order_acquire);
  if (moves <= moves_seen_) {
    return;
  }
  moves_seen_ = moves;
  if (moves_logged_ >= kDragMovesLogged) {
    return;
  }
  ++moves_logged_;
  const int x = move_x_.load(std::memory_order_relaxed);
  const int y = move_y_.load(std::memory_order_relaxed);
  log_->Debug("osd drag move", {{"x", x}, {"y", y}, {"percent", capsule_.PercentAt(x, y)}});
}

void OsdPointer::AdjustFromOSD(const base::Context& ctx, bool up) {
  // The mute kind steps the volume.
  const std::string type =
      std::string(capsule_.CurrentKind() == "brightness" ? "brightness" : "volume") + (up ? "_up" : "_down");
  auto made = deps_.new_action(type);
  if (!made.ok()) {
    log_->Warn("osd scroll action unavailable", {{"id", type}, {"err", made.error()}});
    return;
  }
  const std::optional<config::Params> params = ActionParams(type);
  const base::Context quiet = action::WithRuleNotify(ctx, false);
  if (base::Status st = (*made)->Execute(quiet, params ? *params : config::Params{}); !st.ok()) {
    log_->Warn("osd scroll action failed", {{"id", type}, {"err", st.error()}});
  }
}

std::optional<config::Params> OsdPointer::ActionParams(const std::string& type) const {
  const std::shared_ptr<const config::Config> cfg = deps_.current_config ? deps_.current_config() : nullptr;
  if (!cfg) {
    return std::nullopt;
  }
  for (const config::Rule& r : cfg->rules) {
    if (!r.enabled) {
      continue;
    }
    for (const config::ActionConfig& a : r.actions) {
      if (a.type == type) {
        return a.params;
      }
    }
  }
  return std::nullopt;
}

// --- The program's instance ----------------------------------------------------------------------

std::unique_ptr<OsdPointer> StartOSDWheel(Runtime& rt, const base::Context& ctx) {
  // The runtime is reached only while its context lives: stop cancels the context before the runtime
  // goes, and a wheel step that has begun holds the lock until it has its configuration.
  struct RuntimeRef {
    std::mutex mu;
    Runtime* rt = nullptr;
  };
  auto ref = std::make_shared<RuntimeRef>();
  ref->rt = &rt;
  ctx.OnDone([ref] {
    std::lock_guard<std::mutex> lock(ref->mu);
    ref->rt = nullptr;
  });

  const RuntimeServices& services = rt.services();
  OsdPointerDeps deps;
  deps.capsule = services.capsule;
  deps.audio = services.audio;
  deps.set_brightness = [b = services.brightness](int percent) { return b->Set(percent); };
  deps.new_action = [a = services.actions](const std::string& type) { return a->New(type); };
  deps.logger = rt.logger();
  deps.current_config = [ref]() -> std::shared_ptr<const config::Config> {
    std::lock_guard<std::mutex> lock(ref->mu);
    return ref->rt ? ref->rt->CurrentConfig() : nullptr;
  };

  auto p = std::make_unique<OsdPointer>(std::move(deps));
  if (!p->Start(ctx).ok()) {
    return nullptr;
  }
  // The configuration's triggers are running by now: with the capsule's hook, the program's hooks are
  // all there.
  rt.logger()->Debug("osd pointer started", {{"mouse_hooks", platform::InstalledMouseHooks()}});
  return p;
}

}  // namespace vantrel::app
