/*
 * Turns SVG path strings into vector icons and paints them in one colour. ParseSvgPath reads the
 * text through a small lexer and builds a Path; AddFill and AddStroke store such paths as layers.
 * Draw fits the canvas into a box, rasterizes the layers into one coverage mask and paints that
 * mask once. The built-in icons are made on first use and kept, while the tray gear is computed
 * pixel by pixel without any path.
 */
#include "gui/icon.h"

#include "gui/bitmap.h"
#include "gui/color.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vantrel::gui {
namespace {

// A cursor over the path text. Number and Flag move past what they accept and report failure
// without consuming the bad character, so the caller can give an offset. The text is only viewed
// and must outlive the lexer.
class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  void SkipSeparators() {
    while (i_ < s_.size() && (std::isspace(static_cast<unsigned char>(s_[i_])) || s_[i_] == ',')) {
      ++i_;
    }
  }
  bool AtEnd() {
    SkipSeparators();
    return i_ >= s_.size();
  }
  bool AtCommand() {
    SkipSeparators();
    // The letter e is left out because it belongs to exponents; standing alone it is then rejected
    // as a bad number or a missing command.
    return i_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[i_])) && s_[i_] != 'e' &&
           s_[i_] != 'E';
  }
  // Reads without a bounds check, so AtCommand must have returned true just before.
  char Command() { return s_[i_++]; }
  std::size_t offset() const { return i_; }

  // Takes the longest number and stops where another must begin, so packed coordinates split
  // properly: "1.5.5" gives 1.5 and then .5, and "10-5" gives 10 and then -5.
  bool Number(float& out) {
    SkipSeparators();
    std::size_t start = i_;
    if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) {
      ++i_;
    }
    bool digits = false, dot = false;
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (std::isdigit(static_cast<unsigned char>(c))) {
        digits = true;
      } else if (c == '.' && !dot) {
        dot = true;
      } else {
        break;
      }
      ++i_;
    }
    if (!digits) {
      i_ = start;
      return false;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      std::size_t save = i_++;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) {
        ++i_;
      }
      if (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) {
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) {
          ++i_;
        }
      } else {
        // An e without digits after it is not an exponent; the cursor returns to it and the number
        // ends before it.
        i_ = save;
      }
    }
    // strtof needs a terminating NUL, which a view into the middle of the path does not have,
    // hence the copy.
    out = std::strtof(std::string(s_.substr(start, i_ - start)).c_str(), nullptr);
    return true;
  }

  // Arc flags may be written without separators ("a1 1 0 01 5 5").
  bool Flag(bool& out) {
    SkipSeparators();
    if (i_ < s_.size() && (s_[i_] == '0' || s_[i_] == '1')) {
      out = s_[i_++] == '1';
      return true;
    }
    return false;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

base::Error SyntaxError(std::string_view what, std::size_t at) {
  return base::Error("svg path: " + std::string(what) + " at offset " + std::to_string(at));
}

}  // namespace

// Each pass handles one segment. If no new letter follows, the previous command repeats with the
// next numbers, as in "L1 1 2 2". Any error abandons the path built so far and returns a message
// with the offset.
base::Result<Path> ParseSvgPath(std::string_view d) {
  Path path;
  Lexer lx(d);
  char cmd = 0;
  Point cur{}, start{}, last_ctrl{};
  char prev = 0;
  while (!lx.AtEnd()) {
    if (lx.AtCommand()) {
      cmd = lx.Command();
    } else if (cmd == 0) {
      return SyntaxError("expected a command", lx.offset());
    } else if (cmd == 'M') {
      cmd = 'L';  // further coordinate pairs after a move are lines
    } else if (cmd == 'm') {
      cmd = 'l';
    } else if (cmd == 'Z' || cmd == 'z') {
      // Closing consumes no numbers, so repeating it here would loop forever on the same
      // character.
      return SyntaxError("unexpected number", lx.offset());
    }
    const bool rel = std::islower(static_cast<unsigned char>(cmd));
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(cmd)));
    auto num = [&](float& v) { return lx.Number(v); };
    auto pt = [&](Point& p) {
      if (!num(p.x) || !num(p.y)) {
        return false;
      }
      if (rel) {
        // cur moves only after the whole segment is read, so in a relative curve the control
        // points and the end are all measured from the segment's start.
        p.x += cur.x, p.y += cur.y;
      }
      return true;
    };
    const std::size_t at = lx.offset();
    switch (up) {
      case 'M': {
        Point p;
        if (!pt(p)) {
          return SyntaxError("expected coordinates", at);
        }
        path.MoveTo(p);
        cur = start = p;
        break;
      }
      case 'L': {
        Point p;
        if (!pt(p)) {
          return SyntaxError("expected coordinates", at);
        }
        path.LineTo(p);
        cur = p;
        break;
      }
      case 'H': {
        float x;
        if (!num(x)) {
          return SyntaxError("expected a number", at);
        }
        cur.x = rel ? cur.x + x : x;
        path.LineTo(cur);
        break;
      }
      case 'V': {
        float y;
        if (!num(y)) {
          return SyntaxError("expected a number", at);
        }
        cur.y = rel ? cur.y + y : y;
        path.LineTo(cur);
        break;
      }
      case 'C': {
        Point c1, c2, p;
        if (!pt(c1) || !pt(c2) || !pt(p)) {
          return SyntaxError("expected coordinates", at);
        }
        path.CubicTo(c1, c2, p);
        last_ctrl = c2, cur = p;
        break;
      }
      case 'S': {
        Point c2, p;
        if (!pt(c2) || !pt(p)) {
          return SyntaxError("expected coordinates", at);
        }
        char pu = static_cast<char>(std::toupper(static_cast<unsigned char>(prev)));
        // A smooth curve mirrors the previous control point about the current point: cur (10, 10)
        // and last_ctrl (8, 6) give (12, 14). After anything but a cubic curve last_ctrl is stale
        // or of another kind, so cur itself is used.
        Point c1 = (pu == 'C' || pu == 'S') ? Point{2 * cur.x - last_ctrl.x, 2 * cur.y - last_ctrl.y} : cur;
        path.CubicTo(c1, c2, p);
        last_ctrl = c2, cur = p;
        break;
      }
      case 'Q': {
        Point c, p;
        if (!pt(c) || !pt(p)) {
          return SyntaxError("expected coordinates", at);
        }
        path.QuadTo(c, p);
        last_ctrl = c, cur = p;
        break;
      }
      case 'T': {
        Point p;
        if (!pt(p)) {
          return SyntaxError("expected coordinates", at);
        }
        char pu = static_cast<char>(std::toupper(static_cast<unsigned char>(prev)));
        Point c = (pu == 'Q' || pu == 'T') ? Point{2 * cur.x - last_ctrl.x, 2 * cur.y - last_ctrl.y} : cur;
        path.QuadTo(c, p);
        // Stores the mirrored point, not one from the text, so a chain of T commands keeps
        // reflecting from the last curve.
        last_ctrl = c, cur = p;
        break;
      }
      case 'A': {
        float rx, ry, rot;
        bool large, sweep;
        Point p;
        if (!num(rx) || !num(ry) || !num(rot)) {
          return SyntaxError("expected arc radii", at);
        }
        if (!lx.Flag(large) || !lx.Flag(sweep)) {
          return SyntaxError("expected arc flags", at);
        }
        if (!pt(p)) {
          return SyntaxError("expected coordinates", at);
        }
        path.ArcTo(rx, ry, rot, large, sweep, p);
        cur = p;
        break;
      }
      case 'Z':
        path.Close();
        // Drawing continues from the start of the closed subpath, which matters for a relative
        // command after z.
        cur = start;
        break;
      default:
        // An unknown letter fails on its first pass, when the lexer stands just behind it, so at -
        // 1 is the letter's own offset.
        return SyntaxError(std::string("unknown command '") + cmd + "'", at - 1);
    }
    prev = cmd;
  }
  return path;
}

base::Status Icon::AddFill(std::string_view d) {
  // A parse error returns here, before the push, and leaves the existing layers as they were.
  VT_ASSIGN_OR_RETURN(Path p, ParseSvgPath(d));
  layers_.push_back({std::move(p), true, 0});
  return {};
}

// line_width is in canvas units; Draw scales it together with the path.
base::Status Icon::AddStroke(std::string_view d, float line_width) {
  VT_ASSIGN_OR_RETURN(Path p, ParseSvgPath(d));
  layers_.push_back({std::move(p), false, line_width});
  return {};
}

void Icon::Draw(Painter& p, const Rect& box, Color c) const {
  if (layers_.empty() || box.empty()) {
    return;
  }
  // The shorter side sets the scale and the longer one is centred. A 32 × 24 box at (0, 0) with
  // canvas_ 24 and painter scale 2 gives s = 2, ox = 8 and oy = 0.
  const float s = std::min(box.w, box.h) / canvas_ * p.scale();
  const float ox = (box.x + (box.w - std::min(box.w, box.h)) / 2) * p.scale();
  const float oy = (box.y + (box.h - std::min(box.w, box.h)) / 2) * p.scale();
  const Affine m = Affine::ScaleTranslate(s, ox, oy);
  // Two spare pixels per side leave room for soft edges and strokes just past the box; cutting to
  // the clip avoids rasterizing what cannot show.
  const IRect area = IRect{static_cast<int>(std::floor(box.x * p.scale())) - 2,
                           static_cast<int>(std::floor(box.y * p.scale())) - 2,
                           static_cast<int>(std::ceil(box.right() * p.scale())) + 2,
                           static_cast<int>(std::ceil(box.bottom() * p.scale())) + 2}
                         .Intersect(p.clip_bounds());
  if (area.empty()) {
    return;
  }
  CoverageMask merged;
  merged.box = area;
  merged.cov.assign(static_cast<std::size_t>(area.width()) * area.height(), 0.f);
  for (const Layer& l : layers_) {
    auto lines = l.path.Flatten(m, 0.15f);
    CoverageMask mk = RasterizePolygons(l.fill ? lines : StrokePolylines(lines, l.line_width * s), area);
    for (int y = mk.box.y0; y < mk.box.y1; ++y) {
      for (int x = mk.box.x0; x < mk.box.x1; ++x) {
        float& dst = merged.cov[static_cast<std::size_t>(y - area.y0) * area.width() + (x - area.x0)];
        // Taking the maximum instead of painting each layer keeps a translucent colour even where
        // layers overlap. The index is relative to area, so mk.box has to lie inside it.
        dst = std::max(dst, mk.At(x, y));
      }
    }
  }
  p.FillMask(merged, Paint::Solid(c), box);
}

namespace icons {
namespace {
// Parse results are dropped, so a malformed string leaves its layer out without any message; check
// new path data by looking at the icon.
Icon Make(std::initializer_list<std::string_view> fills, std::initializer_list<std::string_view> strokes,
          float width) {
  Icon icon;
  for (auto d : fills) {
    (void)icon.AddFill(d);
  }
  for (auto d : strokes) {
    (void)icon.AddStroke(d, width);
  }
  return icon;
}
constexpr std::string_view kSpeakerBody =
    "M4 9.2h3.1l4.4-3.9a.7.7 0 0 1 1.15.52v12.36a.7.7 0 0 1-1.15.52L7.1 14.8H4a1 1 0 0 1-1-1v-3.6a1 1 0 0 1 "
    "1-1z";
}  // namespace

const Icon& Speaker() {
  // Built on the first call, which C++ makes safe between threads; the returned reference stays
  // valid until the program exits.
  static const Icon icon =
      Make({kSpeakerBody}, {"M15.8 9.4a3.8 3.8 0 0 1 0 5.2", "M18.4 6.8a7.4 7.4 0 0 1 0 10.4"}, 2);
  return icon;
}
const Icon& SpeakerMuted() {
  static const Icon icon = Make({kSpeakerBody}, {"M16 9.5l5 5", "M21 9.5l-5 5"}, 2);
  return icon;
}
const Icon& Sun() {
  // The disc is two half circles, from x = 16.2 to 7.8 and back, because an arc whose ends
  // coincide draws nothing.
  static const Icon icon =
      Make({"M16.2 12a4.2 4.2 0 1 1-8.4 0a4.2 4.2 0 1 1 8.4 0z"},
           {"M12 2.1v2.3", "M12 19.6v2.3", "M2.1 12h2.3", "M19.6 12h2.3", "M17.37 6.63L19 5",
            "M6.63 6.63L5 5", "M6.63 17.37L5 19", "M17.37 17.37L19 19"},
           1.8f);
  return icon;
}
const Icon& ChevronDown() {
  static const Icon icon = Make({}, {"M6.5 9.5l5.5 5.5 5.5-5.5"}, 2);
  return icon;
}
const Icon& Check() {
  static const Icon icon = Make({}, {"M5 12.5l4.5 4.5L19 7.5"}, 2);
  return icon;
}
const Icon& Plus() {
  static const Icon icon = Make({}, {"M12 5v14", "M5 12h14"}, 2);
  return icon;
}
}  // namespace icons

// A gear: a toothed ring with a hole, anti-aliased by 4 × 4 supersampling, on a transparent ground.
std::string TrayGearPng() {
  constexpr int kSize = 32;
  Bitmap b(kSize, kSize);
  const Color ink{0x1E, 0x88, 0xE5, 255};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          // Sample centres relative to the middle of the image: the first one of pixel 0 lies at
          // 0.125 - 16 = -15.875.
          const double px = x + (sx + 0.5) / 4 - kSize / 2.0, py = y + (sy + 0.5) / 4 - kSize / 2.0;
          const double r = std::hypot(px, py);
          const double a = std::atan2(py, px);
          // The cosine peaks eight times per turn, giving eight teeth; the threshold 0.3 makes
          // each about 18° wide out of 45°.
          const bool tooth = std::cos(8 * a) > 0.3;
          const double outer = tooth ? 15.0 : 11.5;
          if (r <= outer && r >= 5.0) {
            ++hits;
          }
        }
      }
      // Coverage becomes alpha in integer steps: 16 hits give 255, 8 give 127.
      b.row(y)[x] = Premultiply(ink.WithAlpha(static_cast<std::uint8_t>(hits * 255 / 16)));
    }
  }
  return EncodePng(b);
}

}  // namespace vantrel::gui
