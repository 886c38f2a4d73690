#include "ico.h"

#include <cstdint>

namespace vantrel::iconmaker {

namespace {

void Put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  }
}

// A DIB as icons hold it: the header says twice the height (colour rows and mask rows), both stored
// bottom-up; the colour rows are straight (not premultiplied) BGRA.
std::string EncodeDib(const gui::Bitmap& b) {
  const int w = b.width(), h = b.height();
  const int mask_stride = (w + 31) / 32 * 4;
  std::string out;
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(w));
  Put32(out, static_cast<std::uint32_t>(h * 2));
  Put16(out, 1);   // planes
  Put16(out, 32);  // bits per pixel
  Put32(out, 0);   // no compression
  Put32(out, static_cast<std::uint32_t>(w * h * 4 + mask_stride * h));
  for (int i = 0; i < 4; ++i) {
    Put32(out, 0);
  }
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const gui::Color c = b.ColorAt(x, y);
      out.push_back(static_cast<char>(c.b));
      out.push_back(static_cast<char>(c.g));
      out.push_back(static_cast<char>(c.r));
      out.push_back(static_cast<char>(c.a));
    }
  }
  // The AND mask marks fully transparent pixels for consumers that ignore the alpha channel.
  for (int y = h - 1; y >= 0; --y) {
    std::string row(static_cast<std::size_t>(mask_stride), '\0');
    for (int x = 0; x < w; ++x) {
      if (b.ColorAt(x, y).a == 0) {
        char& bits = row[static_cast<std::size_t>(x / 8)];
        bits = static_cast<char>(static_cast<unsigned char>(bits) | (0x80u >> (x % 8)));
      }
    }
    out += row;
  }
  return out;
}

}  // namespace

std::string EncodeIco(const std::vector<gui::Bitmap>& images) {
  std::vector<std::string> data;
  data.reserve(images.size());
  for (const gui::Bitmap& b : images) {
    data.push_back(b.width() >= 256 ? gui::EncodePng(b) : EncodeDib(b));
  }
  std::string out;
  Put16(out, 0);
  Put16(out, 1);  // an icon, not a cursor
  Put16(out, static_cast<std::uint16_t>(images.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int side = images[i].width();
    out.push_back(static_cast<char>(side >= 256 ? 0 : side));  // 0 stands for 256
    out.push_back(static_cast<char>(side >= 256 ? 0 : side));
    out.push_back(0);  // no palette
    out.push_back(0);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, static_cast<std::uint32_t>(data[i].size()));
    Put32(out, offset);
    offset += static_cast<std::uint32_t>(data[i].size());
  }
  for (const std::string& d : data) {
    out += d;
  }
  return out;
}

}  // namespace vantrel::iconmaker
