// A bitmap of premultiplied BGRA pixels (see color.h), the target of the renderer and the form of
// images drawn by the painter. Owned by value; not shared between threads without the caller's lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "gui/color.h"
#include "gui/geometry.h"

namespace vantrel::gui {

class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(int width, int height, std::uint32_t fill = 0);

  int width() const { return w_; }
  int height() const { return h_; }
  bool empty() const { return w_ <= 0 || h_ <= 0; }
  std::uint32_t* row(int y) { return px_.data() + static_cast<std::size_t>(y) * w_; }
  const std::uint32_t* row(int y) const { return px_.data() + static_cast<std::size_t>(y) * w_; }
  std::uint32_t* data() { return px_.data(); }
  const std::uint32_t* data() const { return px_.data(); }
  std::uint32_t At(int x, int y) const { return px_[static_cast<std::size_t>(y) * w_ + x]; }
  // The pixel as straight RGBA (for tests and PNG output).
  Color ColorAt(int x, int y) const { return Unpremultiply(At(x, y)); }
  IRect bounds() const { return {0, 0, w_, h_}; }

  void Resize(int width, int height);
  void Clear(std::uint32_t fill = 0);
  // Replaces the content with straight RGBA bytes (4 per pixel, rows packed), keeping this object:
  // a screen capture updated in place.
  void AssignRgba(int width, int height, const std::uint8_t* rgba);
  // The content as straight RGBA bytes.
  std::vector<std::uint8_t> ToRgba() const;

 private:
  int w_ = 0;
  int h_ = 0;
  std::vector<std::uint32_t> px_;
};

// Decodes a PNG (or any format stb_image reads) from memory. Error: "decode image: <reason>".
base::Result<Bitmap> DecodeImage(std::string_view bytes);
// Writes the bitmap as a PNG file. Error: "write png <path>: failed".
base::Status SavePng(const Bitmap& bitmap, const std::string& path);
// Encodes the bitmap as PNG bytes.
std::string EncodePng(const Bitmap& bitmap);

}  // namespace vantrel::gui
