// The flex layout: content widths, heights for a width, main-axis sizes with grow and shrink, and the
// placement of every box. Containers lay out their children by their kind's flow; leaves measure
// through their kind's description.
#include <algorithm>

#include "gui/ui.h"
#include "gui/ui_internal.h"

namespace vantrel::gui {

// Measuring runs from the leaves up, placing from a box down: Place stores a final rectangle,
// divides it among the children and recurses into them. MainSizes gets its starting sizes from
// MaxContentWidth in a row and from HeightFor in a column, while HeightFor calls MainSizes for a
// row's widths, so the measuring methods recurse through each other. Each node remembers its
// content width and its height for the last width asked. A negative width, height or minimum means
// unset, and absolute children take no part in measuring.
float Ui::MaxContentWidth(int i) {
  Node& n = nodes_[i];
  if (n.max_w >= 0) {
    return n.max_w;
  }
  const Props& p = n.p;
  const KindTraits& kind = TraitsOf(n.kind);
  float w = 0;
  if (p.width >= 0) {
    w = p.width;
  } else if (kind.flow == Flow::kRow) {
    int count = 0;
    float widest = 0;
    for (int c : n.children) {
      if (nodes_[c].p.absolute) {
        continue;
      }
      const float cw = MaxContentWidth(c);
      w += cw;
      widest = std::max(widest, cw);
      ++count;
    }
    // Every item will get an equal share, so the widest sets the need: 40, 60 and 50 ask for 180,
    // not 150.
    if (p.equal_items) {
      w = widest * static_cast<float>(count);
    }
    w += p.gap * static_cast<float>(std::max(0, count - 1)) + p.padding.horizontal();
  } else if (kind.flow == Flow::kColumn) {
    for (int c : n.children) {
      if (!nodes_[c].p.absolute) {
        w = std::max(w, MaxContentWidth(c));
      }
    }
    w += p.padding.horizontal();
  } else if (kind.width) {
    w = kind.width(n, *fonts_);
  }
  // The minimum is applied last and so also lifts an explicit width that is smaller.
  if (p.min_width >= 0) {
    w = std::max(w, p.min_width);
  }
  n.max_w = w;
  return w;
}

// Main-axis sizes of the flow children of a row (widths, in `main_avail`) or a column (heights, in
// `main_avail`, for children as wide as `cross_avail`).
std::vector<float> Ui::MainSizes(int i, float main_avail, float cross_avail, bool row) {
  const Node& n = nodes_[i];
  // The result is indexed by flow children only. Callers that walk n.children must skip absolute
  // ones and advance a separate counter, or sizes go to the wrong child.
  std::vector<int> kids;
  for (int c : n.children) {
    if (!nodes_[c].p.absolute) {
      kids.push_back(c);
    }
  }
  std::vector<float> size(kids.size(), 0), basis(kids.size(), 0);
  if (kids.empty()) {
    return size;
  }
  // The early return above matters here: with no children the unsigned size() - 1 would wrap
  // around.
  const float avail = main_avail - n.p.gap * static_cast<float>(kids.size() - 1);
  if (n.p.equal_items) {
    std::fill(size.begin(), size.end(), std::max(0.f, avail / static_cast<float>(kids.size())));
    return size;
  }
  float sum = 0, grow_total = 0;
  std::vector<bool> fixed(kids.size(), false);
  // In a row fill_w counts as a grow factor of 1 unless one is given. In a column only the
  // explicit factor counts.
  auto grow_of = [&](const Node& c) {
    return (row && c.p.fill_w && c.p.grow_factor == 0) ? 1 : c.p.grow_factor;
  };
  for (std::size_t k = 0; k < kids.size(); ++k) {
    const Node& c = nodes_[kids[k]];
    const float fixed_main = row ? c.p.width : c.p.height;
    const float g = grow_of(c);
    // An explicit size beats growing, and its factor stays out of grow_total, so the free space is
    // shared out fully among the others.
    if (fixed_main >= 0) {
      basis[k] = fixed_main;
      fixed[k] = true;
    } else if (g > 0) {
      // Growers start from their minimum, not their content, so long content does not earn a
      // larger share.
      basis[k] = row ? std::max(0.f, c.p.min_width) : 0;
      grow_total += g;
    } else if (row) {
      basis[k] = MaxContentWidth(kids[k]);
    } else {
      basis[k] = HeightFor(kids[k], cross_avail);
    }
    sum += basis[k];
  }
  const float free = avail - sum;
  size = basis;
  // Free space is split by factor: with 300 available, a fixed child of 100 and growers of 1 and
  // 3, the 200 left become 50 and 150.
  if (free > 0 && grow_total > 0) {
    for (std::size_t k = 0; k < kids.size(); ++k) {
      const float g = grow_of(nodes_[kids[k]]);
      if (!fixed[k] && g > 0) {
        size[k] += free * g / grow_total;
      }
    }
  } else if (free < 0) {
    auto can_shrink = [&](std::size_t k) {
      const Node& c = nodes_[kids[k]];
      if (fixed[k] || c.p.no_shrink) {
        return false;
      }
      const KindTraits& kind = TraitsOf(c.kind);
      return row ? kind.shrinks_in_row : (kind.shrinks_in_column || c.p.grow_factor > 0);
    };
    float shrink_total = 0;
    for (std::size_t k = 0; k < kids.size(); ++k) {
      if (can_shrink(k)) {
        shrink_total += basis[k];
      }
    }
    // The shortage is taken in proportion to the basis: 200 and 100 in 240 give free = -60 and end
    // as 160 and 80. The test also prevents a division by zero when nothing can shrink.
    if (shrink_total > 0) {
      for (std::size_t k = 0; k < kids.size(); ++k) {
        if (!can_shrink(k)) {
          continue;
        }
        const float floor_v = row ? std::max(0.f, nodes_[kids[k]].p.min_width) : 0;
        size[k] = std::max(floor_v, basis[k] + free * basis[k] / shrink_total);
      }
    }
  }
  return size;
}

float Ui::HeightFor(int i, float width) {
  Node& n = nodes_[i];
  if (n.p.height >= 0) {
    return n.p.height;
  }
  // One entry is kept, keyed by the exact width; asking for another width measures again and
  // replaces it.
  if (n.hf_w == width) {
    return n.hf_h;
  }
  const Props& p = n.p;
  const KindTraits& kind = TraitsOf(n.kind);
  const float inner_w = std::max(0.f, width - p.padding.horizontal());
  float h = 0;
  // A kind's own height function goes before its flow and receives the outer width, padding
  // included.
  if (kind.height) {
    h = kind.height(n, *fonts_, width);
  } else if (kind.flow == Flow::kRow) {
    // The cross size is read only when measuring a column, so 0 does for a row.
    const std::vector<float> ws = MainSizes(i, inner_w, 0, true);
    std::size_t k = 0;
    for (int c : n.children) {
      if (nodes_[c].p.absolute) {
        continue;
      }
      h = std::max(h, HeightFor(c, ws[k++]));
    }
    h += p.padding.vertical();
  } else if (kind.flow == Flow::kColumn) {
    int count = 0;
    for (int c : n.children) {
      const Node& cn = nodes_[c];
      if (cn.p.absolute) {
        continue;
      }
      float cw = inner_w;
      if (cn.p.width >= 0) {
        cw = cn.p.width;
      } else if (p.cross != Align::kStretch && !cn.p.fill_w && !cn.p.fill_parent) {
        // A child that neither stretches nor fills is measured at its content width, capped at the
        // inner width, since wrapping content is taller when narrower.
        cw = std::min(MaxContentWidth(c), inner_w);
      }
      h += HeightFor(c, cw);
      ++count;
    }
    h += p.gap * static_cast<float>(std::max(0, count - 1)) + p.padding.vertical();
  }
  n.hf_w = width;
  n.hf_h = h;
  return h;
}

namespace {
// With start 10, avail 100 and size 40, centre gives 40 and end gives 70. Anything else, stretch
// included, stays at start. A centred size larger than avail sticks out equally on both sides.
float CrossPlace(Align a, float start, float avail, float size) {
  switch (a) {
    case Align::kCenter:
      return start + (avail - size) / 2;
    case Align::kEnd:
      return start + avail - size;
    default:
      return start;
  }
}
}  // namespace

void Ui::Place(int i, Rect r) {
  // The tree does not change during layout, so references into it stay valid.
  Node& n = nodes_[i];
  n.rect = r;
  const Props& p = n.p;
  const KindTraits& kind = TraitsOf(n.kind);
  const std::vector<int>& children = n.children;
  const Rect in{r.x + p.padding.left, r.y + p.padding.top, std::max(0.f, r.w - p.padding.horizontal()),
                std::max(0.f, r.h - p.padding.vertical())};
  // Absolute children cover the whole box.
  for (int c : children) {
    if (nodes_[c].p.absolute) {
      Place(c, r);
    }
  }
  if (kind.flow == Flow::kRow) {
    const std::vector<float> ws = MainSizes(i, in.w, in.h, true);
    float total = 0;
    for (float w : ws) {
      total += w;
    }
    // Taking at least 1 before subtracting keeps the unsigned count from wrapping when there are
    // no flow children.
    total += p.gap * static_cast<float>(std::max<std::size_t>(1, ws.size()) - 1);
    // Only spare room is halved: 120 in 200 starts 40 in, while 260 in 200 starts at the left edge
    // rather than before it.
    float x = p.centre_child ? in.x + std::max(0.f, (in.w - total) / 2) : in.x;
    std::size_t k = 0;
    for (int c : children) {
      const Props& cp = nodes_[c].p;
      if (cp.absolute) {
        continue;
      }
      const float w = ws[k++];
      float h;
      Align a = p.centre_child ? Align::kCenter : p.cross;
      // An explicit height survives stretching; the child then sits at the start.
      if (cp.height >= 0) {
        h = cp.height;
        if (a == Align::kStretch) {
          a = Align::kStart;
        }
      } else if (a == Align::kStretch || cp.fill_parent) {
        h = in.h;
        a = Align::kStart;
      } else {
        h = HeightFor(c, w);
      }
      Place(c, {x, CrossPlace(a, in.y, in.h, h), w, h});
      x += w + p.gap;
    }
  } else if (kind.flow == Flow::kColumn) {
    // Child widths first, then heights.
    std::vector<int> kids;
    std::vector<float> widths;
    for (int c : children) {
      const Props& cp = nodes_[c].p;
      if (cp.absolute) {
        continue;
      }
      float cw = in.w;
      if (cp.width >= 0) {
        // Centring also stops children from stretching, as a child as wide as the box would leave
        // nothing to centre.
        cw = cp.width;
      } else if ((p.cross != Align::kStretch || p.centre_child) && !cp.fill_w && !cp.fill_parent) {
        cw = std::min(MaxContentWidth(c), in.w);
      }
      kids.push_back(c);
      widths.push_back(cw);
    }
    std::vector<float> hs(kids.size());
    // Scrolling content keeps its natural heights, without growing or shrinking, so that it can
    // exceed the viewport.
    if (kind.scrolls) {
      for (std::size_t k = 0; k < kids.size(); ++k) {
        hs[k] = nodes_[kids[k]].p.fill_parent ? in.h : HeightFor(kids[k], widths[k]);
      }
    } else {
      hs = MainSizes(i, in.h, in.w, false);
      // MainSizes measured children with the full inner width; fix those that are narrower.
      for (std::size_t k = 0; k < kids.size(); ++k) {
        const Props& cp = nodes_[kids[k]].p;
        // Explicit and growing heights do not depend on the child's width, so they are left as
        // MainSizes set them.
        if (cp.height < 0 && cp.grow_factor == 0 && widths[k] != in.w) {
          hs[k] = HeightFor(kids[k], widths[k]);
        }
        if (cp.fill_parent) {
          hs[k] = in.h;
        }
      }
    }
    float total = 0;
    for (float h : hs) {
      total += h;
    }
    total += p.gap * static_cast<float>(std::max<std::size_t>(1, kids.size()) - 1);
    float y = in.y;
    if (p.centre_child && !kind.scrolls) {
      y += std::max(0.f, (in.h - total) / 2);
    }
    if (ScrollState* s = kind.scrolls ? n.scroll : nullptr) {
      // Padding is included because the content is compared with the whole box height. The offset
      // is clamped at each placement since content may have become shorter: 500 in a box of 200
      // allows up to 300, and 150 allows only 0.
      s->content_height = total + p.padding.vertical();
      s->viewport_height = r.h;
      s->offset = std::clamp(s->offset, 0.f, std::max(0.f, s->content_height - r.h));
      y -= s->offset;
    }
    for (std::size_t k = 0; k < kids.size(); ++k) {
      const Align a = p.centre_child ? Align::kCenter : p.cross;
      const float x = CrossPlace(a == Align::kStretch ? Align::kStart : a, in.x, in.w, widths[k]);
      Place(kids[k], {x, y, widths[k], hs[k]});
      y += hs[k] + p.gap;
    }
  }
  // The hook runs last, when the node and its descendants have their rectangles.
  if (kind.placed) {
    kind.placed(n);
  }
}

}  // namespace vantrel::gui
