// Hit boxes of the laid-out frame, in paint order and cut by the clipping ancestors, with the open
// drop-downs placed and added last (on top). The next frame's input is matched against them.
#include <algorithm>

#include "gui/ui.h"
#include "gui/ui_internal.h"

namespace vantrel::gui {

void Ui::CollectHits() {
  auto walk = [&](auto& self, int i, Rect clip) -> void {
    const Node& n = nodes_[i];
    const KindTraits& kind = TraitsOf(n.kind);
    const Rect vis = n.rect.Intersect(clip);
    if (kind.hits) {
      kind.hits(n, vis, clip, hits_);
    }
    const Rect child_clip = (kind.scrolls || n.p.clip) ? vis : clip;
    for (int c : n.children) {
      self(self, c, child_clip);
    }
  };
  walk(walk, 0, nodes_[0].rect);

  // Drop-downs: below their anchor, or above it when there is no room.
  for (PopupReq& pr : popups_) {
    const Rect a = nodes_[pr.anchor].rect;
    float widest = 0;
    for (const std::string& s : pr.items) {
      widest = std::max(widest, fonts_->Measure(s, {13}).w);
    }
    const float w = std::max(a.w, widest + 48);
    const float h = kPopupItemH * static_cast<float>(pr.items.size()) + 8;
    float y = a.bottom() + 4;
    if (y + h > viewport_.h && a.y - 4 - h >= 0) {
      y = a.y - 4 - h;
    }
    const float x = std::min(a.x, std::max(0.f, viewport_.w - w));
    pr.rect = {x, y, w, h};
    hits_.push_back({SubId(pr.id, Part::kPopup), pr.id, pr.rect});  // swallows presses between items
    for (std::size_t k = 0; k < pr.items.size(); ++k) {
      const Rect ir{x + 4, y + 4 + kPopupItemH * static_cast<float>(k), w - 8, kPopupItemH};
      hits_.push_back({SubId(pr.id, Part::kPopupItem, k), pr.id, ir});
    }
  }
}

}  // namespace vantrel::gui
