/*
 * Describes the updater's dialog afresh on each frame from the updater's current status, and keeps
 * no state of its own. The phase picks first the text in the middle, then the buttons below it.
 * Buttons act at once on the updater or call `close`; as the text of that pass is already laid out
 * by then, a new phase shows in the body on the next pass.
 */
#include "gui/update/view.h"

#include <cstdio>
#include <string>

namespace vantrel::gui::update {
namespace {

using gui::Align;
using gui::Props;
using vantrel::update::Phase;
using vantrel::update::UpdateStatus;

// Sizes in the unit of the whole file, so that both numbers of "done / total" read alike.
std::string Amount(std::int64_t bytes, std::int64_t total) {
  // The unit depends on `total` alone: with a total of 5 MiB, 524288 bytes read "0.5 MB"; with a
  // total of 512000 bytes, 51200 read "50 KB".
  char buf[32];
  if (total >= std::int64_t{1024} * 1024) {
    std::snprintf(buf, sizeof(buf), "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  } else {
    std::snprintf(buf, sizeof(buf), "%.0f KB", static_cast<double>(bytes) / 1024.0);
  }
  return buf;
}

// A track with the finished share painted over it: 3 of 4 fills 300 of 400 units.
void ProgressBar(gui::Ui& u, std::int64_t done, std::int64_t total) {
  const gui::Theme& t = u.theme();
  // A total of zero or less, as when the size is not known yet, gives an empty bar instead of a
  // division by zero.
  const float frac = total > 0 ? static_cast<float>(done) / static_cast<float>(total) : 0.0f;
  // The share is captured by value but the theme by reference, so the theme must outlive the
  // painting.
  u.Canvas(Props().FillWidth().Height(8), [&t, frac](gui::Painter& p, const gui::Rect& r) {
    p.FillRect(r, t.track_off, 4);
    if (frac > 0) {
      // Capped at the track's width, should `done` ever exceed `total`.
      p.FillRect({r.x, r.y, r.w * (frac > 1 ? 1 : frac), r.h}, t.accent, 4);
    }
  });
}

}  // namespace

// A small fixed-size window that stays on top. It starts hidden, so whoever creates it has to show
// it.
gui::WindowOptions UpdaterWindowOptions() {
  gui::WindowOptions o;
  o.title = "Vantrel · 更新";
  o.size = {460, 220};
  o.resizable = false;
  o.always_on_top = true;
  o.start_hidden = true;
  return o;
}

// Each Begin call needs its End on every path, which is why the switches only break and never
// return.
void UpdaterView(gui::Ui& u, Updater& up, const std::function<void()>& close) {
  const gui::Theme& t = u.theme();
  const UpdateStatus& s = up.status();
  const std::string& current = up.settings().current_version;
  u.BeginColumn(Props().Fill().Pad(20, 24).Gap(12).Background(t.background));
  u.Text("Vantrel 更新", Props().FontSize(18).Bold());

  u.BeginColumn(Props().Grow().Gap(8));
  // Has no default: a phase added later would leave the body blank until it gets a case here,
  // though the button row would still offer to close.
  switch (s.phase) {
    case Phase::kIdle:
    case Phase::kChecking:
      u.Text("正在检查更新…", Props().Color(t.muted_text));
      break;
    case Phase::kUpToDate:
      u.Text("当前已是最新版本（" + current + "）。");
      break;
    case Phase::kAvailable:
      u.Text("发现新版本 " + s.latest + "（当前版本 " + current + "）。");
      // Release notes are optional; without them no empty line is added to the column.
      if (!s.notes.empty()) {
        u.Text(s.notes, Props().FontSize(12).Color(t.muted_text));
      }
      break;
    case Phase::kDownloading:
      u.Text("正在下载新版本 " + s.latest + "…");
      ProgressBar(u, s.done, s.total);
      u.Text(Amount(s.done, s.total) + " / " + Amount(s.total, s.total),
             Props().FontSize(12).Color(t.muted_text).Tabular().SingleLine());
      break;
    case Phase::kRestarting:
      u.Text("新版本已安装，正在重新启动…");
      break;
    case Phase::kFailed:
      u.Text(s.message, Props().Color(t.danger));
      u.Text(s.detail, Props().FontSize(11).Color(t.muted_text));
      break;
  }
  u.End();

  u.BeginRow(Props().Gap(10).Align(Align::kCenter));
  // Takes up the free width, which moves the buttons to the right edge.
  u.Spacer();
  switch (s.phase) {
    case Phase::kAvailable:
      // The primary action first, so that it is the first stop of the keyboard focus.
      if (u.PrimaryButton("立即更新", Props().Width(96).DefaultButton())) {
        up.Install();
      }
      if (u.Button("稍后", Props().Width(80))) {
        close();
      }
      break;
    case Phase::kDownloading:
      // Not marked as the default button, unlike the main button of the other phases, so a stray
      // Enter is not bound to cancelling the download.
      if (u.Button("取消", Props().Width(80))) {
        up.Cancel();
      }
      break;
    // No buttons: the new program is already in place, and there is nothing left to cancel or put
    // off.
    case Phase::kRestarting:
      break;
    // Idle, checking, up to date and failed: closing is all that is left to do, so Enter does it
    // too.
    default:
      if (u.Button("关闭", Props().Width(80).DefaultButton())) {
        close();
      }
      break;
  }
  u.End();
  u.End();
  // Esc closes the dialog as its close box does (which is refused once the new program is in place).
  if (u.KeyPressed(gui::Key::kEscape) && s.phase != Phase::kRestarting) {
    close();
  }
}

}  // namespace vantrel::gui::update
