// The Windows icon file format: several square images in one ".ico". Images below 256 pixels are
// stored as 32-bit DIBs with an AND mask (read by every consumer, resource compilers and NSIS
// included); the 256-pixel one as PNG, as Windows expects. Pure; any thread.
#pragma once

#include <string>
#include <vector>

#include "gui/bitmap.h"

namespace vantrel::iconmaker {

// The icon file holding `images` (square, 1 to 256 pixels, in the order given).
std::string EncodeIco(const std::vector<gui::Bitmap>& images);

}  // namespace vantrel::iconmaker
