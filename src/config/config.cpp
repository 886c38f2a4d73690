/*
 * Builds the default configuration and checks or repairs the on-screen display settings, the one
 * part of the global section that has rules here. Validate only reports and Normalize changes
 * values, both using the same position test and margin limits. The default rules are put together
 * from small helpers that fill in the trigger, action and common fields. NumberAsInt stands apart
 * and turns a JSON number into an int64 without overflow.
 */
#include "config/config.h"

#include <cmath>
#include <limits>

#include "base/text.h"

namespace vantrel::config {

namespace {

constexpr std::int64_t kDefaultOSDMargin = 64;

// Marks the parameters as present, so even an empty map is not null.
ActionConfig BuiltinAction(std::string type, Params params) {
  return ActionConfig{std::move(type), Nullable<Params>(std::move(params), true)};
}

Rule BuiltinRule(std::string id, std::string name, bool enabled, std::int64_t priority, TriggerConfig trigger,
                 ActionConfig act, std::int64_t cooldown_ms, std::string fullscreen = {}) {
  Rule r;
  r.id = std::move(id);
  r.name = std::move(name);
  r.enabled = enabled;
  r.notify = true;
  r.priority = priority;
  r.trigger = std::move(trigger);
  // The braces make a list of one action; a built-in rule has exactly one.
  r.actions = Nullable<std::vector<ActionConfig>>({std::move(act)}, true);
  r.cooldown_ms = cooldown_ms;
  r.fullscreen = std::move(fullscreen);
  return r;
}

TriggerConfig EdgeWheel(const char* edge, std::string_view direction) {
  return TriggerConfig{
      "mouse_edge_wheel",
      {{"edge", edge}, {"direction", std::string(direction)}, {"threshold_px", kDefaultThresholdPx}}};
}

}  // namespace

// Empty counts as valid and means the position was not set; Normalize later fills it with
// "bottom".
bool OSDConfig::OSDPositionValid() const {
  return position.empty() || position == "top" || position == "bottom" || position == "left" ||
         position == "right";
}

bool OSDConfig::OSDMarginValid() const { return margin >= 0 && margin <= kMaxOSDMargin; }

std::vector<std::string> Config::Validate() const {
  std::vector<std::string> problems;
  if (!global.osd.OSDPositionValid()) {
    problems.push_back(
        base::Format("提示条位置 %q 无效（应为 top/bottom/left/right）", {global.osd.position}));
  }
  if (!global.osd.OSDMarginValid()) {
    problems.push_back(base::Format("提示条边距 %d 超出范围（0–%d）", {global.osd.margin, kMaxOSDMargin}));
  }
  return problems;
}

// A second call returns 0, since the first leaves a named position and a margin within 0 to
// kMaxOSDMargin. A margin of -5 becomes 0 and counts as one change.
int Config::Normalize() {
  int changed = 0;
  OSDConfig& osd = global.osd;
  if (!osd.OSDPositionValid()) {
    osd.position = "bottom";
    ++changed;
  }
  // Filling in an unset position is not a repair, so it is not counted. An invalid one was already
  // replaced and counted above.
  if (osd.position.empty()) {
    osd.position = "bottom";
  }
  if (osd.margin < 0) {
    osd.margin = 0;
    ++changed;
  } else if (osd.margin > kMaxOSDMargin) {
    osd.margin = kMaxOSDMargin;
    ++changed;
  }
  return changed;
}

// Anything other than "up" gets the darker name and action, while the id and the trigger carry the
// given text unchanged.
Rule DefaultBrightnessRule(std::string_view direction) {
  const bool up = direction == "up";
  return BuiltinRule("brightness-bottom-wheel-" + std::string(direction),
                     std::string("屏幕底部滚轮") + (up ? "调亮" : "调暗"), true, 100,
                     EdgeWheel("bottom", direction),
                     BuiltinAction(up ? "brightness_up" : "brightness_down", {{"steps", 5}}), 0, "ignore");
}

std::optional<std::int64_t> NumberAsInt(const ParamValue& v) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // Must come before the signed test, because is_number_integer is also true for unsigned values,
  // and reading one above the int64 maximum as signed would turn it negative.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) {
    return v.get<std::int64_t>();
  }
  if (!v.is_number_float()) {
    return std::nullopt;
  }
  const double d = v.get<double>();
  // NaN fails every comparison, so it would slip past both range checks below and reach a cast
  // that is undefined for it.
  if (std::isnan(d)) {
    return std::nullopt;
  }
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (d >= 0x1p63) {
    return kMax;
  }
  if (d <= -0x1p63) {
    return kMin;
  }
  // The value is now strictly between -2^63 and 2^63, so the cast is defined: 2.9 gives 2 and -2.9
  // gives -2.
  return static_cast<std::int64_t>(d);  // truncates toward zero
}

Config Default() {
  Config c;
  c.version = kCurrentVersion;
  c.global = GlobalConfig{true, true, "system", "info", OSDConfig{"bottom", kDefaultOSDMargin}};
  // Keeps the list from being null even if all its rules are removed later.
  c.rules.present = true;
  c.rules.push_back(BuiltinRule(
      "desktop-left-bottom", "左下角切换虚拟桌面", true, 100,
      TriggerConfig{"mouse_corner",
                    {{"corner", "bottom_left"}, {"screen", "all"}, {"threshold_px", kDefaultThresholdPx}}},
      BuiltinAction("switch_virtual_desktop", {{"mode", "alternate"}}), 800));
  c.rules.push_back(BuiltinRule("volume-top-wheel-up", "顶部边缘滚轮增大音量", true, 100,
                                EdgeWheel("top", "up"), BuiltinAction("volume_up", {{"steps", 4}}), 0));
  c.rules.push_back(BuiltinRule("volume-top-wheel-down", "顶部边缘滚轮减小音量", true, 100,
                                EdgeWheel("top", "down"), BuiltinAction("volume_down", {{"steps", 4}}), 0));
  c.rules.push_back(BuiltinRule("hotkey-switch-desktop", "示例：Ctrl+Alt+D 切换桌面（默认关闭）", false, 50,
                                TriggerConfig{"hotkey", {{"hotkey", "ctrl+alt+d"}}},
                                BuiltinAction("switch_virtual_desktop", {{"mode", "alternate"}}), 400));
  c.rules.push_back(DefaultBrightnessRule("up"));
  c.rules.push_back(DefaultBrightnessRule("down"));
  return c;
}

}  // namespace vantrel::config
