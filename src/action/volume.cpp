/*
 * Applies a volume step or mute toggle over one of two routes and guards against applying it a
 * second time. Execute tries Core Audio when the method or an odd step calls for it: success is
 * reported and ends the run, and a plain failure goes on to the media keys. A write that was
 * accepted but not confirmed is settled by a fresh reading, compared with the one taken before it.
 * Toasts need a later reading after key presses: volume takes it in a background task, mute on the
 * calling task. The descriptors at the end carry the parameters and the factories, which hold
 * their own copy of the dependencies.
 */
#include "action/volume.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "action/notify.h"
#include "action/params.h"
#include "action/toast.h"
#include "base/task.h"
#include "base/text.h"

namespace vantrel::action {
namespace {

using std::chrono::milliseconds;

// What Validate accepts besides the two options of the schema.
bool KnownMethod(const std::string& m) { return m.empty() || m == "com" || m == "media" || m == "hotkey"; }

// Offers two of the four values KnownMethod accepts; "" and "hotkey" still validate and then run
// as "media".
ParamSpec MethodSpec(std::string label, std::string help) {
  return config::SelectParam("method", std::move(label), false, "media", {"media", "com"},
                             {"媒体键（推荐）", "直接设置音量"}, std::move(help));
}

ParamSpec ToastSpec(std::string help) {
  return config::ValueParam("toast", "弹出通知", "bool", false, false, std::move(help));
}

// Used both as the kind's id in the descriptor and as the "action" field of log lines, so the two
// agree.
constexpr const char* kVolumeUp = "volume_up";
constexpr const char* kVolumeDown = "volume_down";

class VolumeStepAction : public Action {
 public:
  VolumeStepAction(int dir, VolumeDeps deps) : dir_(dir), deps_(std::move(deps)) {}

  base::Status Validate(const config::Params& params) const override {
    // Zero passes here and is run as 1 by Execute's clamp; only negative values are refused.
    if (GetInt(params, "steps") < 0) {
      return base::Error("volume: steps must be >= 0", &kVolumeNegative);
    }
    const std::string method = GetString(params, "method");
    if (!KnownMethod(method)) {
      return base::Error(base::Format("volume: invalid method %q (want media|com|hotkey)", {method}),
                         &kVolumeMethodInvalid);
    }
    return {};
  }

  base::Status Execute(const base::Context& ctx, const config::Params& params) override {
    // The clamp makes steps 1 to 100 even for parameters that were never validated, so d is never
    // zero and keeps the sign of dir_: 4 with dir_ -1 gives -4.
    const std::int64_t steps = std::clamp<std::int64_t>(GetInt(params, "steps"), 1, kMaxVolumeSteps);
    const std::int64_t d = dir_ * steps;
    const bool toast = GetBool(params, "toast");
    const std::string method = VolumeMethod(GetString(params, "method"));
    const auto& log = deps_.log;
    platform::Audio& audio = *deps_.audio;

    if (VolumeUseCOM(method, steps)) {
      // "media" gets here only through an odd step, since an even one would have gone straight to
      // the keys.
      if (method == "media") {
        log->Debug("volume odd step uses COM for exact percent", {{"action", KindID()}, {"steps", steps}});
      }
      // Stays -1 if the call does not fill it in. Any real level then differs from it, so an
      // unconfirmed write counts as applied and no key is pressed.
      int before = -1;
      const base::Status st = audio.VolumeAdjustPercent(static_cast<std::int32_t>(d), &before);
      if (st.ok()) {
        ReportCOMChange(ctx, d, toast);
        return {};
      }
      if (!st.error().Is(platform::kVolumeNotApplied)) {
        log->Warn("volume COM failed, falling back to media key",
                  {{"action", KindID()}, {"err", st.error()}});
      } else {
        // The write was accepted and only the read-back differed. A key press now would apply the
        // change a second time unless the level is still the one read before the write.
        const base::Result<int> now = audio.GetMasterVolumePercent();
        // Without a reading nobody can tell whether the write landed. Leaving the keys alone risks
        // a missed step but not a doubled one, and the run still ends as a success.
        if (!now.ok()) {
          log->Warn("volume set not confirmed, media key skipped",
                    {{"action", KindID()}, {"err", st.error()}});
          return {};
        }
        // With before at 40 and d at 5, a reading of 45 means the write landed late and is
        // reported as usual. A reading still at 40 goes on to the keys, three presses for a d of
        // 5.
        if (*now != before) {
          ReportCOMChange(ctx, d, toast);
          return {};
        }
        log->Warn("volume COM failed, falling back to media key",
                  {{"action", KindID()}, {"err", st.error()}});
      }
    }

    const int n = MediaPressCount(d);
    for (int i = 1; i <= n; ++i) {
      // Asked before each press, so a cancelled run stops between presses and returns the
      // context's error; the presses already sent are not taken back.
      if (const auto err = ctx.Err()) {
        return *err;
      }
      VT_TRY(audio.VolumeStep(static_cast<int>(d)));
      // The pause separates two presses, so none follows the last one.
      if (i < n) {
        deps_.sleep(milliseconds(5));
      }
    }
    // The permission is read here because the background task has no context; the task is then
    // handed a plain true.
    if (toast && NotificationsAllowed(ctx)) {
      NotifyVolumeAfterMediaKeys(true);
    }
    return {};
  }

 private:
  // After a Core Audio change: the capsule and, when asked and allowed, the toast with the level read.
  void ReportCOMChange(const base::Context& ctx, std::int64_t d, bool toast) {
    const bool allowed = NotificationsAllowed(ctx);
    // The level is read again rather than computed from d, so the capsule and toast show what the
    // system reports. If the read fails both are left out, but the change still counts as done.
    const base::Result<int> p = deps_.audio->GetMasterVolumePercent();
    if (!p.ok()) {
      deps_.log->Debug("volume adjusted",
                       {{"action", KindID()}, {"delta_percent", d}, {"read_after_err", p.error()}});
      return;
    }
    deps_.show_volume(*p);
    deps_.log->Debug("volume adjusted", {{"action", KindID()}, {"after_percent", *p}});
    if (toast && allowed) {
      deps_.notify(*p, VolumeStepWord(dir_), true);
    }
  }

  // The media keys give no level back: a task reads it once the system has applied the presses.
  void NotifyVolumeAfterMediaKeys(bool allowed) {
    // The task captures copies and not `this`, because it may still be running after the action
    // has been destroyed.
    VolumeDeps deps = deps_;
    const std::string kind = VolumeStepWord(dir_);
    deps_.go("action.volume.notify", [deps, kind, allowed] {
      deps.sleep(milliseconds(60));
      const base::Result<int> p = deps.audio->GetMasterVolumePercent();
      if (!p.ok()) {
        deps.log->Debug("volume toast: read volume failed", {{"err", p.error()}});
        return;
      }
      deps.notify(*p, kind, allowed);
    });
  }

  const char* KindID() const { return dir_ > 0 ? kVolumeUp : kVolumeDown; }

  const int dir_;
  const VolumeDeps deps_;
};

class MuteAction : public Action {
 public:
  explicit MuteAction(VolumeDeps deps) : deps_(std::move(deps)) {}

  base::Status Validate(const config::Params& params) const override {
    const std::string method = GetString(params, "method");
    if (!KnownMethod(method)) {
      return base::Error(base::Format("toggle_mute: invalid method %q (want media|com|hotkey)", {method}),
                         &kVolumeMethodInvalid);
    }
    return {};
  }

  base::Status Execute(const base::Context& ctx, const config::Params& params) override {
    const bool toast = GetBool(params, "toast");
    const bool allowed = NotificationsAllowed(ctx);
    const auto& log = deps_.log;
    platform::Audio& audio = *deps_.audio;

    if (VolumeMethod(GetString(params, "method")) == "com") {
      std::optional<bool> before;
      const base::Status st = audio.ToggleMuteCOM(&before);
      // Three outcomes follow: success has landed, a plain failure goes on to the key, and an
      // unconfirmed write is decided by comparing two readings.
      bool landed = st.ok();
      if (!st.ok() && !st.error().Is(platform::kMuteNotApplied)) {
        log->Warn("mute COM failed, falling back to media key", {{"err", st.error()}});
      } else if (!st.ok()) {
        // Accepted but not confirmed: press the key only while the state is still the one read before
        // the write, or the key would toggle it back.
        const base::Result<bool> now = audio.GetMuteState();
        // Both readings are needed for the comparison. With either missing, a key press could undo
        // a toggle that did land, so the run ends here as a success.
        if (!now.ok() || !before) {
          log->Warn("mute set not confirmed, media key skipped", {{"err", st.error()}});
          return {};
        }
        // Unmuted before and muted now means the toggle landed; the same state in both readings
        // means it did not, and the key may be pressed.
        landed = *now != *before;
        if (!landed) {
          log->Warn("mute COM failed, falling back to media key", {{"err", st.error()}});
        }
      }
      if (landed) {
        // The capsule shows the state this toggle set, which `before` tells; a reading through a new
        // endpoint may not show it yet (under Wine it never does), so it only stands in without one.
        std::optional<bool> muted;
        if (before) {
          muted = !*before;
        } else if (const base::Result<bool> read = audio.GetMuteState(); read.ok()) {
          muted = *read;
        }
        if (muted) {
          const base::Result<int> p = audio.GetMasterVolumePercent();
          // A level that cannot be read is passed as -1, so the mute state is still shown. When
          // the mute state itself is unknown, the capsule is skipped but the toast below is not.
          deps_.show_mute(p.ok() ? *p : -1, *muted);
        }
        if (toast && allowed) {
          NotifyMuteResult(allowed);
        }
        return {};
      }
    }

    // Reached by the "media" method and by a Core Audio toggle that failed or left the state
    // unchanged. No capsule is shown on this route.
    VT_TRY(audio.VolumeMute());
    if (toast && allowed) {
      NotifyMuteResult(allowed);
    }
    return {};
  }

 private:
  // Runs on the calling task: the state may take a moment to settle after a key press.
  void NotifyMuteResult(bool allowed) {
    // The sleeps add up to at most 80 + 3 * 40 = 200 ms, which the caller's Execute waits out. The
    // first successful reading ends the loop.
    deps_.sleep(milliseconds(80));
    for (int i = 0; i < 3; ++i) {
      if (const base::Result<bool> muted = deps_.audio->GetMuteState(); muted.ok()) {
        deps_.notify(0, *muted ? "mute" : "unmute", allowed);
        return;
      }
      deps_.sleep(milliseconds(40));
    }
    deps_.log->Debug("volume toast: read mute state failed");
    // Any word outside the four known ones makes the toast speak of an unknown mute state; the
    // percent is unused for mute kinds, hence 0.
    deps_.notify(0, "mute_unknown", allowed);
  }

  const VolumeDeps deps_;
};

}  // namespace

std::string VolumeMethod(const std::string& method) { return method == "com" ? "com" : "media"; }

// The comparison with 0 also holds for negative odd values, where % gives -1 in C++.
bool VolumeUseCOM(const std::string& method, std::int64_t steps) {
  return VolumeMethod(method) == "com" || steps % 2 != 0;
}

// For d = -4 the result is 2, for 5 it is floor(3.0) = 3, and for 0 the lower bound makes it 1.
// The upper bound keeps the cast within int for huge values.
int MediaPressCount(std::int64_t d) {
  const double half = std::floor(std::fabs(static_cast<double>(d)) * 0.5 + 0.5);
  return static_cast<int>(std::clamp(half, 1.0, 1e9));
}

std::string VolumeStepWord(int dir) { return dir > 0 ? "up" : "down"; }

std::shared_ptr<Action> NewVolumeStepAction(int dir, const VolumeDeps& deps) {
  return std::make_shared<VolumeStepAction>(dir, deps);
}

std::shared_ptr<Action> NewMuteAction(const VolumeDeps& deps) { return std::make_shared<MuteAction>(deps); }

namespace {

// The default step of 4 is even, so with "media" it stays on the keys and makes two presses. The
// factory captures deps by value, as it may be called long after the caller's reference is gone.
Kind VolumeStepKind(int dir, const VolumeDeps& deps) {
  return {
      dir > 0 ? kVolumeUp : kVolumeDown,
      dir > 0 ? "音量增大" : "音量减小",
      {config::Ranged(
           config::ValueParam("steps", "步进(百分比)", "int", false, 4,
                              "每格滚轮改变的音量百分比；媒体键每按一次约 2%，奇数步进会自动改为直接设置"),
           0),
       MethodSpec(
           "调节方式",
           "媒体键：像按键盘上的音量键，系统的音量提示也会出现；直接设置：不经按键，按步进精确调到目标音量"),
       ToastSpec("调节后额外弹出桌面通知；系统本身已有音量 OSD，默认关闭")},
      [dir, deps] { return NewVolumeStepAction(dir, deps); }};
}

}  // namespace

Kind VolumeUpKind(const VolumeDeps& deps) { return VolumeStepKind(+1, deps); }

Kind VolumeDownKind(const VolumeDeps& deps) { return VolumeStepKind(-1, deps); }

// Has no "steps" parameter, and MuteAction reads none.
Kind MuteKind(const VolumeDeps& deps) {
  return {"toggle_mute",
          "静音切换",
          {MethodSpec("切换方式",
                      "媒体键：像按键盘上的静音键，系统的提示也会出现；直接设置：不经按键，直接静音或取消"),
           ToastSpec("切换后额外弹出桌面通知；系统本身已有静音 OSD，默认关闭")},
          [deps] { return NewMuteAction(deps); }};
}

}  // namespace vantrel::action
