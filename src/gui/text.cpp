/*
 * Loads TrueType faces from memory-mapped files, turns UTF-8 text into positioned glyphs and
 * paints them, with an optional blurred shadow. Public calls take the mutex and first run any
 * postponed font search, so the Locked methods and all of Impl rely on the caller holding it.
 * Layout works in unscaled units and picks a face per character; Draw applies the painter's scale
 * and rasterizes through stb_truetype. Layouts refer to faces by index, which stays valid because
 * faces are only ever appended. Loading fonts empties the caches, since a new face can change
 * earlier results.
 */
#include "gui/text.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "base/fs.h"
#include "base/log.h"
#include "base/utf.h"
#include "gui/box_blur.h"
#include "gui/mapped_file.h"

#define STB_TRUETYPE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantrel::gui {
namespace {

struct Face {
  // stb_truetype keeps a raw pointer into these bytes, so the mapping must live as long as info
  // does. Sharing it also lets a Face be copied or moved when the vector grows.
  std::shared_ptr<const MappedFile> data;
  stbtt_fontinfo info{};
  std::string path;
  bool bold = false;
  float em = 0;                      // scale for a 1-pixel em
  // desc is negative for the part below the baseline, so the glyph height is asc - desc.
  float asc = 0, desc = 0, gap = 0;  // per em
  float digit_adv = 0;               // widest digit advance, per em
};

// An 8-bit coverage mask in rows of w bytes. x0 and y0 place its top left corner relative to the
// pen position and the baseline. A blank glyph such as a space has w = 0.
struct GlyphImage {
  std::vector<std::uint8_t> a;
  int w = 0, h = 0, x0 = 0, y0 = 0;
};

// The cached outcome of a character lookup. A miss is stored too, as glyph 0 with found unset, so
// an unsupported character does not search the faces again.
struct Resolved {
  std::uint16_t face = 0;
  std::uint32_t glyph = 0;
  bool found = false;
};

// A deliberately wide range for line breaking that also takes in kana, Hangul and fullwidth forms.
// The variation selectors FE00 to FE0F are excluded, so one that follows a non-CJK character such
// as U+2764 does not open a break in front of itself.
bool IsCjk(char32_t c) { return c >= 0x2E80 && c <= 0xFFEF && !(c >= 0xFE00 && c <= 0xFE0F); }

// Characters that must not start a line when the break would come from the CJK rule. A break after
// a space does not consult this list.
bool IsClosing(char32_t c) {
  static const char32_t kClosing[] = {U'，', U'。', U'、', U'；', U'：', U'？', U'！', U'）',
                                      U'」', U'』', U'】', U'》', U'〉', U'…',  U',',  U'.',
                                      U';',  U':',  U'?',  U'!',  U')',  U'%',  U'”'};
  for (char32_t k : kClosing) {
    if (c == k) {
      return true;
    }
  }
  return false;
}

// The counterpart for line ends: no CJK break is made directly after one of these.
bool IsOpening(char32_t c) { return c == U'（' || c == U'“' || c == U'(' || c == U'「' || c == U'《'; }

// Font files store numbers big-endian. The bytes are widened to unsigned before shifting, because
// shifting a promoted int by 24 would overflow for values from 0x80 up.
std::uint32_t ReadU32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The offset of face `index` of a font file, or -1 when the file is not a font whose table directory
// and tables lie inside it. stb_truetype trusts every offset it reads, so a truncated or damaged file
// is turned away here rather than read past its end.
int FaceOffset(const MappedFile& file, int index) {
  const unsigned char* u = file.data();
  const std::size_t size = file.size();
  if (size < 12) {
    return -1;
  }
  if (std::memcmp(u, "ttcf", 4) == 0) {
    // A collection header is 12 bytes followed by one 4-byte offset per face, so two faces need 20
    // bytes. A count of zero passes here, but stb_truetype then returns -1 for the face offset and
    // the file is rejected below.
    if (size < 16 || static_cast<std::size_t>(ReadU32(u + 8)) * 4 + 12 > size) {
      return -1;
    }
    // An index outside the collection falls back to the first face rather than failing.
    if (index < 0 || static_cast<std::uint32_t>(index) >= ReadU32(u + 8)) {
      index = 0;
    }
  } else {
    index = 0;
  }
  const int offset = stbtt_GetFontOffsetForIndex(u, index);
  if (offset < 0 || static_cast<std::size_t>(offset) + 12 > size) {
    return -1;
  }
  const unsigned char* dir = u + offset;
  const std::size_t tables = (std::size_t{dir[4]} << 8) | dir[5];
  // The table directory has a 12-byte header, with the table count in bytes 4 and 5, and 16 bytes
  // per table. It must fit before the loop reads any record.
  if (static_cast<std::size_t>(offset) + 12 + tables * 16 > size) {
    return -1;
  }
  for (std::size_t t = 0; t < tables; ++t) {
    const unsigned char* rec = dir + 12 + t * 16;
    // The sum is made in 64 bits. In 32 bits, an offset of 0xFFFFFFF0 and a length of 0x20 would
    // wrap to 0x10 and look valid.
    const std::uint64_t end = std::uint64_t{ReadU32(rec + 8)} + ReadU32(rec + 12);
    if (end > size) {
      return -1;
    }
  }
  return offset;
}

}  // namespace

// Holds the faces in fallback order and the caches derived from them. It has no lock of its own;
// Fonts::mu_ guards it.
struct Fonts::Impl {
  std::vector<Face> faces;
  // Regular and bold lookups are cached apart because they try the faces in a different order, so
  // one character can resolve to two faces.
  std::unordered_map<char32_t, Resolved> cmap_regular, cmap_bold;
  std::unordered_map<std::uint64_t, GlyphImage> glyphs;
  std::unordered_map<std::string, TextLayout> layouts;
  bool discovered = false;

  bool has_bold() const {
    for (const Face& f : faces) {
      if (f.bold) {
        return true;
      }
    }
    return false;
  }

  // The face that supplies line metrics and the placeholder for missing characters: the first
  // regular one, or the first of all when every face is bold. Null when none is loaded. The
  // pointer goes stale when a face is added.
  const Face* main() const {
    for (const Face& f : faces) {
      if (!f.bold) {
        return &f;
      }
    }
    return faces.empty() ? nullptr : &faces.front();
  }

  // Finds the face and glyph for a character. With faces regular A, bold B and regular C, a bold
  // request tries B in round 0, then A and C in round 1; a regular request tries A and C, then B.
  Resolved Resolve(char32_t c, bool bold) {
    auto& map = bold ? cmap_bold : cmap_regular;
    auto it = map.find(c);
    if (it != map.end()) {
      return it->second;
    }
    Resolved r;
    // Preferred faces first (bold faces for bold text), then every other face in order.
    for (int round = 0; round < 2 && !r.found; ++round) {
      for (std::size_t i = 0; i < faces.size(); ++i) {
        if ((faces[i].bold == bold) != (round == 0)) {
          continue;
        }
        // Glyph index 0 means that the font lacks the character.
        int g = stbtt_FindGlyphIndex(&faces[i].info, static_cast<int>(c));
        if (g != 0) {
          r = {static_cast<std::uint16_t>(i), static_cast<std::uint32_t>(g), true};
          break;
        }
      }
    }
    if (!r.found && !faces.empty()) {
      const Face* m = main();
      r = {static_cast<std::uint16_t>(m - faces.data()), 0, false};  // .notdef
    }
    map.emplace(c, r);
    return r;
  }

  // Synthetic emboldening in pixels per pixel of font size.
  float Embolden(int weight, const Face& face) const {
    // A face that is already bold is not thickened again. Otherwise weight 600 at 20 pixels gives
    // 0.042 * 20 = 0.84 pixels.
    if (face.bold) {
      return 0;
    }
    if (weight >= 700) {
      return 0.06f;
    }
    if (weight >= 600) {
      return 0.042f;
    }
    if (weight >= 500) {
      return 0.022f;
    }
    return 0;
  }

  // Returns the rasterized mask from the cache, creating it on first use. The reference stays
  // valid only until the next call, since that call may clear the whole cache.
  const GlyphImage& Glyph(std::uint16_t fi, std::uint32_t g, float px, float subx, float emb_px) {
    // Sizes are keyed in quarter pixels, horizontal positions in quarters and thickening in
    // eighths. Sizes 15.0 and 15.1 both give 60 and share one image, drawn at whichever size came
    // first. A thickening of 0.84 gives 7, which is 0.875 pixels.
    const std::uint64_t q_px = static_cast<std::uint64_t>(std::lround(px * 4)) & 0xFFFF;
    const std::uint64_t q_sub = static_cast<std::uint64_t>(std::lround(subx * 4)) & 3;
    const std::uint64_t q_emb = static_cast<std::uint64_t>(std::lround(emb_px * 8)) & 63;
    // Key layout from the top: face from bit 56, glyph in bits 32 to 55, size in 16 to 31,
    // position from bit 8 and thickening in the lowest bits. The masks above keep the fields from
    // overlapping.
    const std::uint64_t key = (static_cast<std::uint64_t>(fi) << 56) |
                              (static_cast<std::uint64_t>(g & 0xFFFFFF) << 32) | (q_px << 16) | (q_sub << 8) |
                              q_emb;
    auto it = glyphs.find(key);
    if (it != glyphs.end()) {
      return it->second;
    }
    const Face& f = faces[fi];
    const float s = f.em * px;
    GlyphImage img;
    int x0, y0, x1, y1;
    // The box and the bitmap must be requested with the same scale and subpixel shift, or the
    // glyph would not fit the buffer sized from the box.
    stbtt_GetGlyphBitmapBoxSubpixel(&f.info, static_cast<int>(g), s, s, static_cast<float>(q_sub) / 4.f, 0,
                                    &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    if (w > 0 && h > 0) {
      std::vector<std::uint8_t> raw(static_cast<std::size_t>(w) * h);
      stbtt_MakeGlyphBitmapSubpixel(&f.info, raw.data(), w, h, w, s, s, static_cast<float>(q_sub) / 4.f, 0,
                                    static_cast<int>(g));
      // Thickening smears the glyph to the right, so the image gains ceil(e) columns. With e =
      // 0.875 there are no whole steps and a fraction of 0.875: a lone column of 255 is followed
      // by one of 223.
      const float e = static_cast<float>(q_emb) / 8.f;
      const int extra = static_cast<int>(std::ceil(e));
      img.w = w + extra, img.h = h, img.x0 = x0, img.y0 = y0;
      img.a.assign(static_cast<std::size_t>(img.w) * h, 0);
      const int whole = static_cast<int>(std::floor(e));
      const float frac = e - static_cast<float>(whole);
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = &raw[static_cast<std::size_t>(y) * w];
        std::uint8_t* dst = &img.a[static_cast<std::size_t>(y) * img.w];
        for (int x = 0; x < img.w; ++x) {
          int v = 0;
          for (int k = 0; k <= whole; ++k) {
            int sx = x - k;
            if (sx >= 0 && sx < w) {
              // Taking the maximum rather than a sum keeps solid areas at their value and cannot
              // exceed 255.
              v = std::max<int>(v, src[sx]);
            }
          }
          int sx = x - whole - 1;
          if (frac > 0 && sx >= 0 && sx < w) {
            v = std::max<int>(v, static_cast<int>(static_cast<float>(src[sx]) * frac));
          }
          dst[x] = static_cast<std::uint8_t>(v);
        }
      }
    }
    // The cache is emptied before the new entry goes in, so the reference returned below is to a
    // live element.
    if (glyphs.size() > 8192) {
      glyphs.clear();
    }
    return glyphs.emplace(key, std::move(img)).first->second;
  }
};

// Gives the x position for a byte offset, looking at the first line only. An offset inside a
// multi-byte character lands on the next glyph, and one past the last glyph gives the line width.
float TextLayout::CaretX(std::size_t pos) const {
  if (lines.empty()) {
    return 0;
  }
  for (const PlacedGlyph& g : lines[0].glyphs) {
    if (g.pos >= pos) {
      return g.x;
    }
  }
  return lines[0].width;
}

// The reverse of CaretX: picks the nearest caret position among the glyphs' left edges and the
// line end. With glyphs at 0 and 8 and a width of 16, x = 5 is 3 away from 8 and selects the
// second glyph. On a tie with the line end, the end wins.
std::size_t TextLayout::OffsetAt(float x) const {
  if (lines.empty()) {
    return 0;
  }
  const TextLine& l = lines[0];
  std::size_t best = l.end;
  float best_d = std::fabs(x - l.width);
  for (const PlacedGlyph& g : l.glyphs) {
    float d = std::fabs(x - g.x);
    if (d < best_d) {
      best_d = d, best = g.pos;
    }
  }
  return best;
}

Fonts::Fonts() : impl_(std::make_unique<Impl>()) {}
Fonts::~Fonts() = default;

Fonts& Fonts::Default() {
  // Created once, with thread-safe static initialization, and never deleted, so text can still be
  // used while other statics are being destroyed.
  static Fonts* fonts = [] {
    auto* f = new Fonts();
    // Nothing is searched or mapped until the first text is measured or drawn.
    f->LoadOnFirstUse(&SystemCandidates, *base::Logger::Default());
    return f;
  }();
  return *fonts;
}

namespace {
void WarnNoFont(const std::vector<FontFile>& files, base::Logger& log) {
  std::vector<std::string> tried;
  tried.reserve(files.size());
  for (const FontFile& c : files) {
    tried.push_back(c.path);
  }
  log.Warn("gui: no usable font found; text is not drawn", {{"searched", tried}});
}
}  // namespace

// Load has released the mutex by the time the warning is written.
int Fonts::LoadOrWarn(const std::vector<FontFile>& files, base::Logger& log) {
  const int n = Load(files);
  if (n == 0) {
    WarnNoFont(files, log);
  }
  return n;
}

// Stores the search function for later and keeps only a pointer to the logger, which must
// therefore still exist when the first text is used. A second call replaces a search that has not
// run yet.
void Fonts::LoadOnFirstUse(std::function<std::vector<FontFile>()> files, base::Logger& log) {
  std::lock_guard lock(mu_);
  pending_ = std::move(files);
  pending_log_ = &log;
}

void Fonts::LoadPendingLocked() {
  if (!pending_) {
    return;
  }
  // The function is taken out before it is called, so the search runs once even if it finds
  // nothing. It runs with the mutex held, so it must not call back into the locking methods of
  // this object.
  const std::vector<FontFile> files = std::exchange(pending_, nullptr)();
  if (LoadLocked(files) == 0) {
    WarnNoFont(files, *pending_log_);
  }
}

int Fonts::Load(const std::vector<FontFile>& files) {
  std::lock_guard lock(mu_);
  // An explicit load cancels a postponed search. Faces loaded earlier stay, and the new ones are
  // added after them.
  pending_ = nullptr;
  return LoadLocked(files);
}

// Tests one character of a font file through a temporary mapping, without adding a face. The order
// of the conditions matters: the offset check guards stb_truetype, and the lookup needs an
// initialized info.
bool Fonts::Covers(const std::string& path, int index, char32_t c) {
  auto file = MappedFile::Open(path);
  if (!file.ok()) {
    return false;
  }
  const int offset = FaceOffset(*file, index);
  stbtt_fontinfo info;
  return offset >= 0 && stbtt_InitFont(&info, file->data(), offset) &&
         stbtt_FindGlyphIndex(&info, static_cast<int>(c)) != 0;
}

// Appends each usable file as a face; the order given becomes the fallback order. Files that
// cannot be opened or parsed are skipped, and the result counts only the faces added by this call.
int Fonts::LoadLocked(const std::vector<FontFile>& files) {
  int loaded = 0;
  for (const FontFile& ff : files) {
    auto file = MappedFile::Open(ff.path);
    if (!file.ok()) {
      continue;
    }
    auto data = std::make_shared<const MappedFile>(std::move(file).value());
    const int offset = FaceOffset(*data, ff.index);
    Face face;
    face.data = data;
    face.path = ff.path;
    face.bold = ff.bold;
    if (offset < 0 || !stbtt_InitFont(&face.info, data->data(), offset)) {
      continue;
    }
    // Converts font units to em fractions: with 2048 units per em, an advance of 1024 becomes 0.5.
    // The metrics below are stored this way, so multiplying by a size is enough later.
    face.em = stbtt_ScaleForMappingEmToPixels(&face.info, 1.f);
    int asc, desc, gap;
    // The typographic metrics of the OS/2 table come first. The call returns 0 when the font has
    // no such table, and the general metrics are read instead.
    if (!stbtt_GetFontVMetricsOS2(&face.info, &asc, &desc, &gap)) {
      stbtt_GetFontVMetrics(&face.info, &asc, &desc, &gap);
    }
    face.asc = static_cast<float>(asc) * face.em, face.desc = static_cast<float>(desc) * face.em,
    face.gap = static_cast<float>(gap) * face.em;
    for (char32_t d = U'0'; d <= U'9'; ++d) {
      int adv, lsb;
      stbtt_GetCodepointHMetrics(&face.info, static_cast<int>(d), &adv, &lsb);
      face.digit_adv = std::max(face.digit_adv, static_cast<float>(adv) * face.em);
    }
    impl_->faces.push_back(std::move(face));
    ++loaded;
  }
  // Cached entries were made with the old set of faces: a character recorded as missing may now be
  // covered, and layouts contain the old choice.
  impl_->cmap_regular.clear();
  impl_->cmap_bold.clear();
  impl_->glyphs.clear();
  impl_->layouts.clear();
  return loaded;
}

bool Fonts::ok() {
  std::lock_guard lock(mu_);
  LoadPendingLocked();
  return !impl_->faces.empty();
}

std::vector<std::string> Fonts::FacePaths() {
  std::lock_guard lock(mu_);
  LoadPendingLocked();
  std::vector<std::string> out;
  for (const Face& f : impl_->faces) {
    out.push_back(f.path);
  }
  return out;
}

// With a face loaded this matches the line height that Layout computes, so the two formulas must
// change together. For example, asc 0.93 and desc -0.23 without a gap give 1.16, which is raised
// to 1.25, or 20 units at size 16.
float Fonts::LineHeight(const TextStyle& style) {
  std::lock_guard lock(mu_);
  LoadPendingLocked();
  const Face* m = impl_->main();
  float lh = m ? (m->asc - m->desc + m->gap) : 1.3f;
  return std::clamp(lh, 1.25f, 1.45f) * style.size;
}

TextLayout Fonts::Layout(std::string_view text, const TextStyle& style, float max_width) {
  std::string key;
  key.reserve(text.size() + 32);
  key.append(text);
  // The zero byte separates the text from the numbers after it. The letter for tabular digits also
  // keeps the weight and the width limit apart.
  key.push_back('\0');
  key.append(std::to_string(style.size)).push_back('/');
  key.append(std::to_string(style.weight)).push_back(style.tabular ? 't' : 'p');
  key.append(std::isinf(max_width) ? std::string("inf") : std::to_string(max_width));
  std::lock_guard lock(mu_);
  LoadPendingLocked();
  auto hit = impl_->layouts.find(key);
  if (hit != impl_->layouts.end()) {
    return hit->second;
  }

  TextLayout out;
  out.style = style;
  const Face* m = impl_->main();
  const float asc = m ? m->asc : 0.9f, desc = m ? m->desc : -0.25f, gap = m ? m->gap : 0.f;
  out.line_height = std::clamp(asc - desc + gap, 1.25f, 1.45f) * style.size;
  // The space left over in the line is split evenly above and below. At size 16 with asc 0.93,
  // desc -0.23 and a line of 20, the glyph height is 18.56, so the baseline lies at 0.72 + 14.88 =
  // 15.6.
  out.ascent = (out.line_height - (asc - desc) * style.size) / 2 + asc * style.size;
  // Without a real bold face the regular one is requested and thickened by Embolden instead.
  const bool want_bold = style.weight >= kWeightSemibold && impl_->has_bold();

  // One entry per character, newlines included, measured before any line is formed. The line
  // breaker can thus go back to a break point and still know the advances.
  struct Item {
    char32_t c;
    std::size_t pos;
    PlacedGlyph g;
    float adv;
  };
  std::vector<Item> items;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t pos = i;
    // Decoding moves i past the character, so pos keeps its first byte. Caret positions and line
    // bounds are expressed in these byte offsets.
    char32_t c = base::DecodeUtf8(text, i);
    Item it{c, pos, {}, 0};
    it.g.pos = pos;
    if (c == U'\n') {
      items.push_back(it);
      continue;
    }
    if (impl_->faces.empty()) {
      // With no font at all, widths are estimated so that layout still yields usable sizes,
      // although Draw paints nothing.
      it.adv = (c < 0x80 ? 0.55f : 1.f) * style.size;
    } else {
      Resolved r = impl_->Resolve(c == U'\t' ? U' ' : c, want_bold);
      const Face& f = impl_->faces[r.face];
      int adv, lsb;
      stbtt_GetGlyphHMetrics(&f.info, static_cast<int>(r.glyph), &adv, &lsb);
      it.g.face = r.face;
      it.g.glyph = r.glyph;
      it.adv = static_cast<float>(adv) * f.em * style.size;
      // Each digit is centred in a cell as wide as the face's widest digit. A 7-unit digit in a
      // 9-unit cell moves right by 1 and advances by 9, so changing numbers keep their width.
      if (style.tabular && c >= U'0' && c <= U'9') {
        float cell = f.digit_adv * style.size;
        it.g.dx = (cell - it.adv) / 2;
        it.adv = cell;
      }
      it.adv += impl_->Embolden(style.weight, f) * style.size;
    }
    items.push_back(it);
  }

  TextLine line;
  line.begin = 0;
  float x = 0;
  std::size_t break_at = 0;  // index in line.glyphs before which a break may go; 0 = none
  // The same break point as break_at, counted in items instead of glyphs; the two are set
  // together.
  std::size_t break_item = 0;
  std::size_t line_first_item = 0;
  // Closes the current line and resets the running state. The caller must then set the start of
  // the new line, because that differs between a newline and a wrap.
  auto finish = [&](std::size_t end_pos) {
    line.end = end_pos;
    line.width = x;
    out.width = std::max(out.width, line.width);
    out.lines.push_back(std::move(line));
    line = TextLine{};
    x = 0;
    break_at = 0;
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    Item& it = items[i];
    // A newline gets no glyph, and the next line begins one byte later. Text ending in a newline
    // therefore produces a final empty line, and empty text produces a single empty line.
    if (it.c == U'\n') {
      finish(it.pos);
      line.begin = it.pos + 1;
      line_first_item = i + 1;
      continue;
    }
    // A break opportunity before this item?
    if (!line.glyphs.empty() && i > 0) {
      char32_t prev = items[i - 1].c;
      // A line may break after a space, or beside a CJK character unless that would put closing
      // punctuation first or leave an opening mark last.
      bool can = prev == U' ' || ((IsCjk(it.c) || IsCjk(prev)) && !IsClosing(it.c) && !IsOpening(prev));
      if (can) {
        break_at = line.glyphs.size(), break_item = i;
      }
    }
    // Spaces never cause a wrap; they hang past the edge. A line always keeps at least one glyph,
    // so a limit narrower than a character still makes progress. The small slack absorbs float
    // rounding in the summed advances.
    if (x + it.adv > max_width + 0.01f && !line.glyphs.empty() && it.c != U' ') {
      // Without a break point the line is cut right before this item, in the middle of a word if
      // need be.
      std::size_t cut = break_at ? break_at : line.glyphs.size();
      std::size_t cut_item = break_at ? break_item : i;
      // Glyphs after the break move to the next line. With advances of 10 and a limit of 45, "ab
      // cd" overflows at "d": the break lies before "c", the first line is trimmed to 20, "c"
      // moves from 30 to 0, and "d" follows at 10.
      std::vector<PlacedGlyph> rest(line.glyphs.begin() + static_cast<std::ptrdiff_t>(cut),
                                    line.glyphs.end());
      line.glyphs.resize(cut);
      x = rest.empty() ? x : rest.front().x;
      // Drop trailing spaces from the width of the broken line.
      std::size_t k = cut_item;
      // Only the width shrinks, which keeps right-aligned and centred lines true; the space glyphs
      // stay in the line for caret positions.
      while (k > line_first_item && items[k - 1].c == U' ') {
        x -= items[k - 1].adv;
        --k;
      }
      finish(items[cut_item].pos);
      line.begin = items[cut_item].pos;
      line_first_item = cut_item;
      float shift = rest.empty() ? 0 : rest.front().x;
      for (PlacedGlyph& g : rest) {
        g.x -= shift;
        line.glyphs.push_back(g);
      }
      // finish has reset x, so it is rebuilt from the advances of the carried items.
      for (std::size_t j = cut_item; j < i; ++j) {
        x += items[j].adv;
      }
    }
    it.g.x = x;
    line.glyphs.push_back(it.g);
    x += it.adv;
  }
  finish(text.size());
  // The cache is emptied when it outgrows the limit, with no tracking of recent use. Callers get a
  // copy, so layouts they already hold are unaffected.
  if (impl_->layouts.size() > 4096) {
    impl_->layouts.clear();
  }
  impl_->layouts.emplace(std::move(key), out);
  return out;
}

// Goes through the layout cache, so laying out the same text with the same style and width
// afterwards costs only a lookup.
Size Fonts::Measure(std::string_view text, const TextStyle& style, float max_width) {
  TextLayout l = Layout(text, style, max_width);
  return {l.width, l.height()};
}

void Fonts::Draw(Painter& p, const TextLayout& layout, Point origin, Color color, float align_width,
                 float align, const TextShadow* shadow) {
  std::lock_guard lock(mu_);
  LoadPendingLocked();
  if (impl_->faces.empty()) {
    return;
  }
  const float s = p.scale();
  const float px = layout.style.size * s;
  // Visits the visible glyphs with their pixel positions. The shadow and the text both use it, so
  // they cannot drift apart.
  auto each = [&](auto&& fn) {
    for (std::size_t li = 0; li < layout.lines.size(); ++li) {
      const TextLine& line = layout.lines[li];
      float lx = origin.x;
      // align is the share of free space placed on the left: 0 is left, 0.5 centred and 1 right.
      // It is applied per line, using that line's own width.
      if (align_width > 0) {
        lx += (align_width - line.width) * align;
      }
      // The baseline is rounded to a whole pixel; glyphs are rasterized with subpixel shifts in x
      // only.
      const int by = static_cast<int>(
          std::lround((origin.y + layout.ascent + static_cast<float>(li) * layout.line_height) * s));
      for (const PlacedGlyph& g : line.glyphs) {
        // Missing characters have glyph 0 and are not painted, but the advance given by Layout
        // leaves a gap for them.
        if (g.glyph == 0) {
          continue;
        }
        const Face& f = impl_->faces[g.face];
        float gx = (lx + g.x + g.dx) * s;
        float fx = std::floor(gx);
        // The position is split into a whole pixel and a quarter step. 12.3 becomes 12 and 0.25,
        // while 12.9 rounds up to a full step and becomes 13 and 0.
        float sub = std::round((gx - fx) * 4) / 4;
        if (sub >= 1) {
          fx += 1, sub = 0;
        }
        const GlyphImage& img =
            impl_->Glyph(g.face, g.glyph, px, sub, impl_->Embolden(layout.style.weight, f) * px);
        if (img.w > 0) {
          fn(img, static_cast<int>(fx) + img.x0, by + img.y0);
        }
      }
    }
  };
  if (shadow != nullptr && shadow->color.a > 0) {
    // The radius is half the scaled blur and at least 1. Three box passes spread up to 3 * r
    // pixels, hence the margin: a blur of 4 at scale 1.5 gives r = 3 and a margin of 11.
    const int r = std::max(1, static_cast<int>(std::lround(shadow->blur * s / 2)));
    const int margin = 3 * r + 2;
    const float w = std::max(align_width, layout.width);
    const int ox = static_cast<int>(std::floor(origin.x * s)) - margin;
    const int oy = static_cast<int>(std::floor(origin.y * s)) - margin;
    const int bw = static_cast<int>(std::ceil(w * s)) + 2 * margin + 4;
    const int bh = static_cast<int>(std::ceil(layout.height() * s)) + 2 * margin + 4;
    // The buffer keeps its memory between calls on the same thread, and assign clears it each
    // time.
    thread_local std::vector<std::uint8_t> buf;
    buf.assign(static_cast<std::size_t>(bw) * bh, 0);
    // All glyphs are merged into one mask before blurring, keeping the larger value, so
    // overlapping letters do not darken the shadow. The bounds checks cover glyphs that reach
    // beyond the estimated box.
    each([&](const GlyphImage& img, int x, int y) {
      for (int yy = 0; yy < img.h; ++yy) {
        int ty = y + yy - oy;
        if (ty < 0 || ty >= bh) {
          continue;
        }
        for (int xx = 0; xx < img.w; ++xx) {
          int tx = x + xx - ox;
          if (tx < 0 || tx >= bw) {
            continue;
          }
          std::uint8_t& d = buf[static_cast<std::size_t>(ty) * bw + tx];
          d = std::max(d, img.a[static_cast<std::size_t>(yy) * img.w + xx]);
        }
      }
    });
    BoxBlur3(buf.data(), bw, bh, r);
    // The mask is built at the text's position, and the shadow offset is added only when blending.
    p.BlendAlpha8(buf.data(), bw, bh, bw, ox + static_cast<int>(std::lround(shadow->offset.x * s)),
                  oy + static_cast<int>(std::lround(shadow->offset.y * s)), shadow->color);
  }
  // The text is painted last so that it lies on top of its shadow.
  each([&](const GlyphImage& img, int x, int y) {
    p.BlendAlpha8(img.a.data(), img.w, img.h, img.w, x, y, color);
  });
}

// Lists the existing font files in order of preference, which becomes the fallback order once they
// are loaded. The list may be empty; the loading code then logs a warning.
std::vector<FontFile> Fonts::SystemCandidates() {
  std::vector<FontFile> out;
  auto add = [&](const std::string& path, int index, bool bold) {
    if (base::Exists(path)) {
      out.push_back({path, index, bold});
    }
  };
#ifdef _WIN32
  wchar_t windir[MAX_PATH] = {};
  UINT n = GetWindowsDirectoryW(windir, MAX_PATH);
  const std::string fonts =
      base::JoinPath(n > 0 ? base::Narrow(windir) : std::string("C:\\Windows"), "Fonts");
  // Microsoft YaHei UI is face 1 of the collections.
  add(base::JoinPath(fonts, "msyh.ttc"), 1, false);
  add(base::JoinPath(fonts, "msyhbd.ttc"), 1, true);
  add(base::JoinPath(fonts, "msyh.ttf"), 0, false);
  add(base::JoinPath(fonts, "msyhbd.ttf"), 0, true);
  // Other families are tried only when none of the files above exists, and the first one found
  // ends the search.
  if (out.empty()) {
    for (const char* name :
         {"Deng.ttf", "simhei.ttf", "simsun.ttc", "msjh.ttc", "meiryo.ttc", "malgun.ttf"}) {
      add(base::JoinPath(fonts, name), 0, false);
      if (!out.empty()) break;
    }
  }
  if (out.empty()) {
    // Any CJK-capable font in the fonts folder.
    std::error_code ec;
    // The error code overload yields an empty range if the folder cannot be opened, so the loop is
    // skipped instead of throwing.
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(base::Wide(fonts)), ec)) {
      auto ext = e.path().extension().wstring();
      for (auto& ch : ext) ch = static_cast<wchar_t>(towlower(ch));
      if (ext != L".ttf" && ext != L".ttc" && ext != L".otf") continue;
      // Mapped, so only the pages of the table directory and the character map are read.
      std::string p = base::Narrow(e.path().wstring());
      // One common Chinese character serves as the test for CJK support, and the first font that
      // has it is taken.
      if (Covers(p, 0, U'中')) {
        out.push_back({p, 0, false});
        break;
      }
    }
  }
  // Under Wine the host's fonts are reachable through drive Z:.
  add("Z:\\usr\\share\\fonts\\truetype\\wqy\\wqy-microhei.ttc", 0, false);
  // Latin fallbacks, last of all the fonts that Wine bundles. Only the main family's own bold face is
  // used for bold text; other families are emboldened, so that one line never mixes two bold designs.
  add(base::JoinPath(fonts, "segoeui.ttf"), 0, false);
  add(base::JoinPath(fonts, "tahoma.ttf"), 0, false);
#else
  add("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0, false);
  add("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, false);
#endif
  return out;
}

}  // namespace vantrel::gui
