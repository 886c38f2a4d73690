// Internal pieces of the widget layer shared by its building/layout and painting halves.
#pragma once

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "gui/ui.h"

namespace vantrel::gui::detail {
constexpr float kControlHeight = 34;
constexpr float kSwitchW = 40, kSwitchH = 22;
constexpr float kSegmentH = 32;
constexpr float kListItemH = 36;
constexpr float kPopupItemH = 32;
constexpr float kFieldGap = 6;
constexpr float kStepperW = 26;

inline std::uint64_t Mix64(std::uint64_t a, std::uint64_t b) {
  a ^= b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2);
  a *= 0xFF51AFD7ED558CCDull;
  return a ^ (a >> 33);
}

inline std::uint64_t HashText(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

inline bool IsContainer(ElementKind k) {
  return k == ElementKind::kBox || k == ElementKind::kRow || k == ElementKind::kColumn ||
         k == ElementKind::kScroll || k == ElementKind::kField;
}

inline std::size_t PrevBoundary(const std::string& s, std::size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

inline std::size_t NextBoundary(const std::string& s, std::size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

inline std::string FormatNumber(double v) {
  char buf[64];
  if (std::fabs(v - std::round(v)) < 1e-9) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
  } else {
    std::snprintf(buf, sizeof buf, "%g", v);
  }
  return buf;
}

inline TextStyle StyleOf(const Props& p, float def_size = 13, int def_weight = kWeightRegular) {
  return {p.font_size > 0 ? p.font_size : def_size, p.font_weight > 0 ? p.font_weight : def_weight,
          p.tabular};
}
inline float ButtonFont(const Props& p) { return p.font_size > 0 ? p.font_size : 13; }
inline Insets ButtonPad(const Props& p) {
  bool any = p.padding.top + p.padding.bottom + p.padding.left + p.padding.right > 0;
  return any ? p.padding : Insets::VH(7, 14);
}

}  // namespace vantrel::gui::detail

namespace vantrel::gui {
using namespace detail;  // NOLINT(google-build-using-namespace): internal header of one module

struct Ui::Node {
  ElementKind kind = ElementKind::kBox;
  Props p;
  std::uint64_t id = 0;
  int parent = -1;
  std::vector<int> children;
  std::string text;
  Rect rect;
  // Layout caches.
  float max_w = -1;
  float hf_w = -1, hf_h = 0;
  // Widget data.
  bool on = false;
  int index = -1;
  std::vector<std::string> items;
  std::vector<ListItem> list;
  ScrollState* scroll = nullptr;
  const Bitmap* bitmap = nullptr;
  const Icon* icon = nullptr;
  std::function<void(Painter&, const Rect&)> draw;
  bool field = false;
  bool placeholder_shown = false;
};

struct Ui::WidgetState {
  std::size_t caret = 0, anchor = 0;
  float scroll_x = 0;
  std::optional<float> click_x;  // pending pointer press inside a text input (units from its box)
  bool click_shift = false;
  std::optional<float> drag_x;
  std::string edit;  // number input text while focused
  bool editing = false;
  int highlight = -1;  // keyboard highlight in an open drop-down
  ScrollState list_scroll;
};

struct Ui::PopupReq {
  int anchor;
  std::uint64_t id;
  std::vector<std::string> items;
  int selected;
  Rect rect;
};

}  // namespace vantrel::gui
