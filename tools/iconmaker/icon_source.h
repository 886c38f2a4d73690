// The application icon's vector source: a small subset of SVG (one <svg> with a square viewBox and
// <path> elements with "d", a "#rrggbb" "fill" and an optional "fill-opacity"), drawn with our own
// painter at any pixel size. Values only; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "gui/bitmap.h"
#include "gui/color.h"
#include "gui/path.h"

namespace vantrel::iconmaker {

struct IconSource {
  float canvas = 0;  // the viewBox's side
  struct Shape {
    gui::Path path;
    gui::Color fill;
  };
  std::vector<Shape> shapes;  // painted in order
};

// Errors: "icon source: <what>".
base::Result<IconSource> ParseIconSource(std::string_view svg);

// The icon drawn into a transparent square of `size` pixels.
gui::Bitmap Render(const IconSource& source, int size);

}  // namespace vantrel::iconmaker
