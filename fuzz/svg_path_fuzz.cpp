// SVG path data: the parser, then everything an icon does with a parsed path (flattening at the
// scale of a 64-pixel icon, stroking, rasterising into a small clip).
#include <cstdint>
#include <string_view>

#include "gui/icon.h"
#include "gui/path.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto path = gui::ParseSvgPath(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!path.ok()) {
    return 0;
  }
  const auto lines = path->Flatten(gui::Affine::ScaleTranslate(64.0f / 24.0f, 0, 0));
  const gui::IRect clip{0, 0, 64, 64};
  (void)gui::RasterizePolygons(lines, clip);
  (void)gui::RasterizePolygons(gui::StrokePolylines(lines, 4.0f), clip);
  return 0;
}
