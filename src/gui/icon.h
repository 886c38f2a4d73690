// Vector icons from SVG path data: a parser of the path-data mini language (M L H V C S Q T A Z,
// absolute and relative) into a `Path`, and `Icon`, a set of filled or stroked paths on a square
// canvas (24 × 24 by default) that is drawn in one colour at any size. Icons are immutable once built and
// may be shared between threads; drawing happens on the rendering thread.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "gui/painter.h"
#include "gui/path.h"

namespace vantrel::gui {

// Errors: "svg path: <what> at offset <n>".
base::Result<Path> ParseSvgPath(std::string_view d);

class Icon {
 public:
  struct Layer {
    Path path;
    bool fill = true;
    float line_width = 0;  // for strokes, in canvas units; caps and joins are round
  };

  explicit Icon(float canvas = 24) : canvas_(canvas) {}
  // Adds a filled or stroked layer parsed from path data.
  base::Status AddFill(std::string_view d);
  base::Status AddStroke(std::string_view d, float line_width);

  float canvas() const { return canvas_; }
  const std::vector<Layer>& layers() const { return layers_; }
  bool empty() const { return layers_.empty(); }

  // Draws the icon scaled from its canvas into `box` (logical units) in colour `c`. Overlapping layers
  // are merged into one coverage so that a translucent colour does not darken where they meet.
  void Draw(Painter& p, const Rect& box, Color c) const;

 private:
  float canvas_;
  std::vector<Layer> layers_;
};

// Icons the toolkit itself uses, and the three level icons of the on-screen display.
namespace icons {
const Icon& Speaker();       // loudspeaker with two sound waves
const Icon& SpeakerMuted();  // loudspeaker with a small cross
const Icon& Sun();           // disc with eight rays
const Icon& ChevronDown();
const Icon& Check();
const Icon& Plus();
}  // namespace icons

// The program's tray image: a 32 × 32 blue gear on a transparent ground, as PNG bytes.
std::string TrayGearPng();

}  // namespace vantrel::gui
