// Text: fonts found on the system (the UI font with CJK coverage and fallbacks), layout of UTF-8 text
// into positioned glyphs with wrapping, measurement for the layout engine, and drawing through the
// painter with an optional soft shadow. Glyph images are cached per size, weight and sub-pixel offset.
// `Fonts` is process-wide and guarded by its own lock, so any thread may measure and draw; layouts are
// plain values.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "gui/color.h"
#include "gui/geometry.h"
#include "gui/painter.h"

namespace vantrel::gui {

// Font weights by their usual numbers: 400 regular, 500 medium, 600 semibold, 700 bold.
inline constexpr int kWeightRegular = 400;
inline constexpr int kWeightMedium = 500;
inline constexpr int kWeightSemibold = 600;
inline constexpr int kWeightBold = 700;

struct TextStyle {
  float size = 13;  // font size in toolkit points (1 point = 1 device-independent unit of em height)
  int weight = kWeightRegular;
  bool tabular = false;  // all digits get the same advance (tabular figures)
};

struct TextShadow {
  Point offset{0, 1};
  float blur = 4;
  Color color = Color::Black(128);
};

struct PlacedGlyph {
  std::uint16_t face = 0;
  std::uint32_t glyph = 0;
  float x = 0;          // pen position of the glyph on its line, units
  float dx = 0;         // extra offset inside a tabular cell, units
  std::size_t pos = 0;  // byte offset of its character in the text
};

struct TextLine {
  std::vector<PlacedGlyph> glyphs;
  float width = 0;
  std::size_t begin = 0;  // byte range of the line in the text
  std::size_t end = 0;
};

// Text laid out in lines; sizes in units.
struct TextLayout {
  std::vector<TextLine> lines;
  TextStyle style;
  float width = 0;
  float line_height = 0;
  float ascent = 0;  // baseline of the first line below the top
  float height() const { return line_height * static_cast<float>(std::max<std::size_t>(1, lines.size())); }
  // x of the caret before the character at byte offset `pos` of a single-line text.
  float CaretX(std::size_t pos) const;
  // Byte offset of the character boundary nearest to x on a single-line text.
  std::size_t OffsetAt(float x) const;
};

struct FontFile {
  std::string path;
  int index = 0;  // face index inside a collection (.ttc)
  bool bold = false;
};

class Fonts {
 public:
  Fonts();
  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  // The process-wide fonts (the system UI font and its fallbacks), searched for and loaded when the
  // first text is measured or drawn, not at start. When no font can be found a warning is logged and
  // text is measured with estimated advances and not drawn.
  static Fonts& Default();

  // Loads faces in fallback order (the first regular face is the main one; a bold face serves weights
  // from 600 on). Returns the number of faces loaded. Font files are mapped read-only, not read: only
  // the pages that the glyphs in use touch become resident, and they stay shared with the file cache.
  int Load(const std::vector<FontFile>& files);
  // Load, and a warning record on `log` when no face could be loaded.
  int LoadOrWarn(const std::vector<FontFile>& files, base::Logger& log);
  // LoadOrWarn of what `files` returns, called at the first measuring or drawing of text (on the
  // thread that does it); a Load before then replaces it.
  void LoadOnFirstUse(std::function<std::vector<FontFile>()> files, base::Logger& log);
  bool ok();
  // Paths of the loaded faces, main face first.
  std::vector<std::string> FacePaths();
  // Whether face `index` of the font file at `path` has a glyph for `c`. Reads only the pages of the
  // file that hold its table directory and character map.
  static bool Covers(const std::string& path, int index, char32_t c);

  TextLayout Layout(std::string_view text, const TextStyle& style,
                    float max_width = std::numeric_limits<float>::infinity());
  Size Measure(std::string_view text, const TextStyle& style,
               float max_width = std::numeric_limits<float>::infinity());
  float LineHeight(const TextStyle& style);

  // Draws a layout whose top-left corner is at `origin` (units); each line is placed by `align_width`
  // and `align` (0 start, 0.5 centre, 1 end) when align_width > 0.
  void Draw(Painter& p, const TextLayout& layout, Point origin, Color color, float align_width = 0,
            float align = 0, const TextShadow* shadow = nullptr);

  // The candidate font files of this system, in the order they are tried.
  static std::vector<FontFile> SystemCandidates();

 private:
  int LoadLocked(const std::vector<FontFile>& files);
  void LoadPendingLocked();

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::mutex mu_;
  std::function<std::vector<FontFile>()> pending_;  // guarded by mu_
  base::Logger* pending_log_ = nullptr;
};

}  // namespace vantrel::gui
