/*
 * Turns the text of a small SVG into coloured paths and paints them into a square bitmap of the
 * wanted size. ParseIconSource searches the text directly instead of building an XML tree: it
 * takes the canvas side from the viewBox, then makes one shape from each path element it finds.
 * The first thing it cannot use ends the parse with an error, so a source it returns has a
 * positive canvas and at least one shape. Render depends on that, since it divides by the canvas
 * to get its scale.
 */
#include "icon_source.h"

#include <cstdlib>

#include "gui/icon.h"
#include "gui/painter.h"

namespace vantrel::iconmaker {

namespace {

// The value of attribute `name` inside one element's text, or nothing.
std::optional<std::string> Attribute(std::string_view element, std::string_view name) {
  // The name may also turn up inside a longer one, so a match needs white space before it and an
  // equals sign and quote after it: "d" is not found in id="a", nor "fill" in fill-opacity="0.5".
  for (std::size_t at = element.find(name); at != std::string_view::npos; at = element.find(name, at + 1)) {
    const bool starts =
        at > 0 && (element[at - 1] == ' ' || element[at - 1] == '\n' || element[at - 1] == '\t');
    const std::size_t eq = at + name.size();
    if (!starts || eq + 1 >= element.size() || element[eq] != '=' || element[eq + 1] != '"') {
      continue;
    }
    const std::size_t end = element.find('"', eq + 2);
    if (end == std::string_view::npos) {
      return std::nullopt;
    }
    return std::string(element.substr(eq + 2, end - eq - 2));
  }
  return std::nullopt;
}

base::Result<gui::Color> ParseFill(const std::string& fill, const std::optional<std::string>& opacity) {
  if (fill.size() != 7 || fill[0] != '#') {
    return base::Error("icon source: fill \"" + fill + "\" is not #rrggbb");
  }
  char* end = nullptr;
  const unsigned long rgb = std::strtoul(fill.c_str() + 1, &end, 16);
  // A length of 7 leaves six characters after the #. A letter such as the g in "#12345g" stops
  // strtoul early and is caught here.
  if (*end != '\0') {
    return base::Error("icon source: fill \"" + fill + "\" is not #rrggbb");
  }
  gui::Color c = gui::Color::Hex(static_cast<std::uint32_t>(rgb));
  if (opacity) {
    const float f = std::strtof(opacity->c_str(), &end);
    if (*end != '\0' || f < 0 || f > 1) {
      return base::Error("icon source: bad fill-opacity \"" + *opacity + "\"");
    }
    c = c.Faded(f);
  }
  return c;
}

}  // namespace

base::Result<IconSource> ParseIconSource(std::string_view svg) {
  IconSource source;
  const std::size_t svg_at = svg.find("<svg");
  if (svg_at == std::string_view::npos) {
    return base::Error("icon source: no <svg> element");
  }
  const std::string_view svg_element = svg.substr(svg_at, svg.find('>', svg_at) - svg_at);
  const auto view_box = Attribute(svg_element, "viewBox");
  float x = 0, y = 0, w = 0, h = 0;
  // Render scales but never shifts, so the origin must be 0 0; one scale serves both axes, so the
  // sides must be equal.
  if (!view_box || std::sscanf(view_box->c_str(), "%f %f %f %f", &x, &y, &w, &h) != 4 || x != 0 || y != 0 ||
      w != h || w <= 0) {
    return base::Error("icon source: viewBox must be \"0 0 N N\"");
  }
  source.canvas = w;
  for (std::size_t at = svg.find("<path"); at != std::string_view::npos; at = svg.find("<path", at + 1)) {
    const std::size_t end = svg.find('>', at);
    if (end == std::string_view::npos) {
      return base::Error("icon source: unterminated <path>");
    }
    const std::string_view element = svg.substr(at, end - at);
    const auto d = Attribute(element, "d");
    const auto fill = Attribute(element, "fill");
    if (!d || !fill) {
      return base::Error("icon source: <path> needs d and fill");
    }
    auto path = gui::ParseSvgPath(*d);
    if (!path.ok()) {
      return base::Error("icon source: " + path.error().message());
    }
    auto color = ParseFill(*fill, Attribute(element, "fill-opacity"));
    // ParseFill's messages already carry the "icon source: " prefix, so they are passed on
    // unchanged.
    if (!color.ok()) {
      return color.error();
    }
    source.shapes.push_back({std::move(path.value()), color.value()});
  }
  if (source.shapes.empty()) {
    return base::Error("icon source: no <path> elements");
  }
  return source;
}

gui::Bitmap Render(const IconSource& source, int size) {
  gui::Bitmap bitmap(size, size);
  gui::Painter painter(bitmap);
  // With canvas 10 and size 20 the scale is 2, so the point 4,4 is drawn at 8,8.
  const float s = static_cast<float>(size) / source.canvas;
  const gui::Affine m = gui::Affine::ScaleTranslate(s, 0, 0);
  for (const auto& shape : source.shapes) {
    painter.FillPath(shape.path, m, shape.fill);
  }
  return bitmap;
}

}  // namespace vantrel::iconmaker
