// iconmaker SOURCE.svg OUT.ico [PREVIEW.png]
// Draws the application icon from its vector source in the sizes Windows asks of an application
// (16, 20, 24, 32, 40, 48 and 256 pixels) and writes them as one icon file; the preview shows all
// sizes side by side. A build-time host tool.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "gui/painter.h"
#include "ico.h"
#include "icon_source.h"

int main(int argc, char** argv) {
  using namespace vantrel;
  if (argc < 3) {
    std::fprintf(stderr, "usage: iconmaker SOURCE.svg OUT.ico [PREVIEW.png]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "iconmaker: cannot read %s\n", argv[1]);
    return 1;
  }
  auto source = iconmaker::ParseIconSource(text.str());
  if (!source.ok()) {
    std::fprintf(stderr, "iconmaker: %s: %s\n", argv[1], source.error().message().c_str());
    return 1;
  }
  std::vector<gui::Bitmap> images;
  int preview_width = 0;
  for (int size : {16, 20, 24, 32, 40, 48, 256}) {
    images.push_back(iconmaker::Render(*source, size));
    preview_width += size + 8;
  }
  const std::string ico = iconmaker::EncodeIco(images);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!out.write(ico.data(), static_cast<std::streamsize>(ico.size()))) {
    std::fprintf(stderr, "iconmaker: cannot write %s\n", argv[2]);
    return 1;
  }
  if (argc > 3) {
    gui::Bitmap preview(preview_width + 8, 256 + 16, gui::Premultiply(gui::Color::Hex(0xe8e8e8)));
    gui::Painter p(preview);
    float x = 8;
    for (const gui::Bitmap& b : images) {
      p.DrawBitmap(b, {x, 8, static_cast<float>(b.width()), static_cast<float>(b.height())});
      x += static_cast<float>(b.width()) + 8;
    }
    if (auto saved = gui::SavePng(preview, argv[3]); !saved.ok()) {
      std::fprintf(stderr, "iconmaker: %s\n", saved.error().message().c_str());
      return 1;
    }
  }
  return 0;
}
