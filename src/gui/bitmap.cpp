#include "gui/bitmap.h"

#include <cstring>
#include <fstream>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace vantrel::gui {

Bitmap::Bitmap(int width, int height, std::uint32_t fill) {
  Resize(width, height);
  Clear(fill);
}

void Bitmap::Resize(int width, int height) {
  w_ = std::max(0, width);
  h_ = std::max(0, height);
  px_.assign(static_cast<std::size_t>(w_) * h_, 0);
}

void Bitmap::Clear(std::uint32_t fill) { std::fill(px_.begin(), px_.end(), fill); }

void Bitmap::AssignRgba(int width, int height, const std::uint8_t* rgba) {
  if (width != w_ || height != h_) {
    Resize(width, height);
  }
  for (std::size_t i = 0; i < px_.size(); ++i) {
    const std::uint8_t* p = rgba + i * 4;
    px_[i] = Premultiply({p[0], p[1], p[2], p[3]});
  }
}

std::vector<std::uint8_t> Bitmap::ToRgba() const {
  std::vector<std::uint8_t> out(px_.size() * 4);
  for (std::size_t i = 0; i < px_.size(); ++i) {
    Color c = Unpremultiply(px_[i]);
    out[i * 4] = c.r, out[i * 4 + 1] = c.g, out[i * 4 + 2] = c.b, out[i * 4 + 3] = c.a;
  }
  return out;
}

base::Result<Bitmap> DecodeImage(std::string_view bytes) {
  int w = 0, h = 0, n = 0;
  stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                        static_cast<int>(bytes.size()), &w, &h, &n, 4);
  if (data == nullptr) {
    const char* why = stbi_failure_reason();
    return base::Error(std::string("decode image: ") + (why ? why : "unknown format"));
  }
  Bitmap b;
  b.AssignRgba(w, h, data);
  stbi_image_free(data);
  return b;
}

namespace {
void AppendBytes(void* ctx, void* data, int size) {
  static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}
}  // namespace

std::string EncodePng(const Bitmap& bitmap) {
  std::string out;
  std::vector<std::uint8_t> rgba = bitmap.ToRgba();
  stbi_write_png_to_func(AppendBytes, &out, bitmap.width(), bitmap.height(), 4, rgba.data(),
                         bitmap.width() * 4);
  return out;
}

base::Status SavePng(const Bitmap& bitmap, const std::string& path) {
  std::string png = EncodePng(bitmap);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (png.empty() || !f.write(png.data(), static_cast<std::streamsize>(png.size()))) {
    return base::Error("write png " + path + ": failed");
  }
  return {};
}

}  // namespace vantrel::gui
