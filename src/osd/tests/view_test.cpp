#include "osd/view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/fs.h"
#include "gui/window.h"

namespace vantrel::osd {
namespace {

// Where the pictures go for people to look at: $VANTREL_OSD_PNG_DIR, else "osd-capsule-png" here.
std::string PngDir() {
  const char* env = std::getenv("VANTREL_OSD_PNG_DIR");
  std::string dir = env && *env ? env : "osd-capsule-png";
  std::filesystem::create_directories(dir);
  return dir;
}

// A wallpaper behind the capsule: a light or a dark diagonal gradient with a few coloured bands.
gui::Bitmap Wallpaper(int w, int h, bool dark) {
  gui::Bitmap b(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int t = (x + y) * 255 / (w + h);
      gui::Color c = dark ? gui::Color{static_cast<std::uint8_t>(20 + t / 5), 24,
                                       static_cast<std::uint8_t>(40 + t / 3), 255}
                          : gui::Color{static_cast<std::uint8_t>(235 - t / 6), 238,
                                       static_cast<std::uint8_t>(245 - t / 8), 255};
      if ((x / 24) % 5 == 0) {
        c = dark ? gui::Color{140, 60, 200, 255} : gui::Color{255, 150, 90, 255};
      }
      b.row(y)[x] = gui::Premultiply(c);
    }
  }
  return b;
}

// The capsule laid over its wallpaper, as it looks on screen.
gui::Bitmap OverWallpaper(const gui::Bitmap& capsule, const gui::Bitmap& wall) {
  gui::Bitmap out = wall;
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      const std::uint32_t s = capsule.At(x, y), d = out.At(x, y);
      const std::uint32_t a = s >> 24;
      auto ch = [&](int sh) {
        return (((s >> sh) & 255) + (((d >> sh) & 255) * (255 - a) + 127) / 255) & 255;
      };
      out.row(y)[x] = (255u << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
    }
  }
  return out;
}

bool Bluish(gui::Color c) { return c.b > c.r + 60 && c.b > 150; }
bool Amber(gui::Color c) { return c.r > 180 && c.r > c.b + 80 && c.g > c.b; }

TEST(CapsuleView, TextsColoursAndIcons) {
  EXPECT_EQ(DisplayValue(37), "37%");
  EXPECT_EQ(DisplayValue(150), "100%");
  EXPECT_EQ(DisplayValue(-1), "—");
  EXPECT_EQ(AccessibleLabel({Kind::kVolume, 37}), "音量 37%");
  EXPECT_EQ(AccessibleLabel({Kind::kMute, -1, false}), "音量 —");
  EXPECT_EQ(AccessibleLabel({Kind::kMute, 40, true}), "音量已静音");
  EXPECT_EQ(AccessibleLabel({Kind::kBrightness, 80, false, true}), "屏幕亮度 80%，软件调光");
  EXPECT_EQ(AccessibleLabel({Kind::kBrightness, 80}), "屏幕亮度 80%");
  EXPECT_EQ(AccentFor({Kind::kMute, 40, true}), gui::Color::White(97));
  EXPECT_EQ(AccentFor({Kind::kMute, 40, false}), (gui::Color{64, 132, 255, 255}));
  EXPECT_EQ(ValueColor({Kind::kMute, 40, true}), gui::Color::White(153));
  EXPECT_EQ(&IconFor({Kind::kMute, 40, true}), &gui::icons::SpeakerMuted());
  EXPECT_EQ(&IconFor({Kind::kMute, 40, false}), &gui::icons::Speaker());
  EXPECT_EQ(&IconFor({Kind::kBrightness, 40}), &gui::icons::Sun());
}

// Every picture of the matrix is written for people to look at; a few pixels prove each one.
TEST(CapsuleView, PicturesOfTheMatrix) {
  const std::string dir = PngDir();
  struct Variant {
    const char* name;
    Content content;
  };
  const Variant variants[] = {
      {"volume-0", {Kind::kVolume, 0}},           {"volume-37", {Kind::kVolume, 37}},
      {"volume-100", {Kind::kVolume, 100}},       {"brightness-0", {Kind::kBrightness, 0}},
      {"brightness-37", {Kind::kBrightness, 37}}, {"brightness-100", {Kind::kBrightness, 100, false, true}},
      {"muted", {Kind::kMute, 37, true}},         {"mute-unknown", {Kind::kMute, -1, false}},
  };
  for (bool dark : {false, true}) {
    for (float scale : {1.0f, 1.5f}) {
      for (bool vertical : {false, true}) {
        const int w = static_cast<int>(static_cast<float>(vertical ? 52 : 260) * scale),
                  h = static_cast<int>(static_cast<float>(vertical ? 260 : 52) * scale);
        const gui::Bitmap wall = Wallpaper(w, h, dark);
        for (const Variant& v : variants) {
          if (vertical && v.content.kind == Kind::kBrightness && v.content.percent == 0) {
            continue;
          }
          BackgroundCache cache;
          CapsuleModel m{v.content, vertical, false, {}, &wall, 1, &cache};
          const gui::Bitmap pic = RenderCapsule(m, scale, dark ? gui::Theme::Dark() : gui::Theme::Light());
          ASSERT_EQ(pic.width(), w);
          std::string name(v.name);
          name.append(vertical ? "-v" : "")
              .append(dark ? "-dark" : "-light")
              .append(scale > 1 ? "@1.5" : "@1.0");
          ASSERT_TRUE(gui::SavePng(OverWallpaper(pic, wall), base::JoinPath(dir, name) + ".png").ok());
          SCOPED_TRACE(name);
          auto at = [&](float x, float y) {
            return pic.ColorAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
          };
          // Corners outside the pill stay transparent: the window shows what lies behind.
          EXPECT_EQ(pic.ColorAt(0, 0).a, 0);
          // The icon: bright strokes in its 18 × 18 box.
          int bright = 0;
          const float ix = vertical ? 17 : 14, iy = vertical ? 26 : 17;
          for (float y = iy; y < iy + 18; y += 0.5f) {
            for (float x = ix; x < ix + 18; x += 0.5f) {
              bright += at(x, y).r > 200 && at(x, y).a > 200;
            }
          }
          EXPECT_GT(bright, 20);
          if (vertical) {
            continue;
          }
          // The bar (y 26): filled to q % of its 152 units from x 42, in the accent colour.
          const int q = std::clamp(v.content.percent, 0, 100);
          const bool muted = v.content.kind == Kind::kMute && v.content.muted;
          const gui::Color fill = at(42 + static_cast<float>(152 * q) / 100.f - 4, 26),
                           empty = at(42 + static_cast<float>(152 * q) / 100.f + 4, 26);
          if (muted) {
            // White α97 on the white α46 track: brighter where filled, never the accent colours.
            EXPECT_FALSE(Bluish(fill) || Amber(fill));
            EXPECT_GT(fill.r, empty.r + 15);
            continue;
          }
          const auto filled = [&](gui::Color c) {
            return v.content.kind == Kind::kBrightness ? Amber(c) : Bluish(c);
          };
          if (q >= 10) {
            EXPECT_TRUE(filled(fill));
          }
          if (q <= 90) {
            EXPECT_FALSE(filled(empty));
          }
          if (q == 100) {
            EXPECT_TRUE(filled(at(193, 26)));
          }
        }
      }
    }
  }
}

// Hovering: the layers are drawn one by one with the brighter panel and a glow under the pointer.
TEST(CapsuleView, HoverGlowFollowsThePointer) {
  const std::string dir = PngDir();
  for (bool dark : {false, true}) {
    const gui::Bitmap wall = Wallpaper(260, 52, dark);
    BackgroundCache cache;
    CapsuleModel m{{Kind::kVolume, 37}, false, false, {0.75f, 0.5f}, &wall, 1, &cache};
    const gui::Bitmap rest = RenderCapsule(m, 1);
    m.hover = true;
    const gui::Bitmap hover = RenderCapsule(m, 1);
    ASSERT_TRUE(gui::SavePng(OverWallpaper(hover, wall),
                             dir + "/volume-37-hover" + (dark ? "-dark" : "-light") + "@1.0.png")
                    .ok());
    // The whole panel brightens a little; under the pointer (x 195) much more than far from it (x 20).
    // (Over the light wallpaper white glow on near-white says little: pinned on the dark one.)
    if (!dark) {
      continue;
    }
    const int near = hover.ColorAt(195, 12).r - rest.ColorAt(195, 12).r;
    const int far = hover.ColorAt(20, 12).r - rest.ColorAt(20, 12).r;
    EXPECT_GT(near, far + 20) << near << " " << far;
  }
}

// The composed resting background looks like the four layers drawn one by one, and is composed again
// only for a new photograph or size.
TEST(CapsuleView, ComposedBackgroundMatchesTheLayers) {
  const gui::Bitmap wall = Wallpaper(390, 78, true);
  CapsuleModel m{{Kind::kVolume, 37}, false, false, {}, &wall};
  const gui::Bitmap layered = RenderCapsule(
      [&] {
        CapsuleModel h = m;
        h.background = nullptr;
        return h;
      }(),
      1.5f);
  BackgroundCache cache;
  m.background = &cache;
  const gui::Bitmap composed = RenderCapsule(m, 1.5f);
  int worst = 0;
  for (int y = 6; y < 72; ++y) {
    for (int x = 40; x < 350; ++x) {
      const gui::Color a = layered.ColorAt(x, y), b = composed.ColorAt(x, y);
      worst = std::max(
          {worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
    }
  }
  EXPECT_LE(worst, 6);
  EXPECT_EQ(cache.builds(), 1);
  (void)RenderCapsule(m, 1.5f);
  EXPECT_EQ(cache.builds(), 1);
  m.backdrop_version = 2;
  (void)RenderCapsule(m, 1.5f);
  EXPECT_EQ(cache.builds(), 2);
}

// The value text fits its 42-unit box and the capsule at both scales, also "100%" and the dash.
TEST(CapsuleView, ValueTextIsNotClipped) {
  for (float scale : {1.0f, 1.5f}) {
    for (int p : {100, 37, -1}) {
      gui::FrameRenderer r;
      gui::Bitmap out;
      CapsuleModel m{{Kind::kVolume, p}, false, false, {}, nullptr};
      r.Render(
          out, static_cast<int>(260 * scale), static_cast<int>(52 * scale), scale, gui::Theme::Dark(),
          [&m](gui::Ui& u) { DrawCapsule(u, m); }, true, 26, true);
      auto info = r.ui().FindInfo(DisplayValue(p));
      ASSERT_TRUE(info.has_value());
      EXPECT_GE(info->rect.x, 194);
      EXPECT_LE(info->rect.right(), 246.5f);
      const float text_w = r.ui().fonts().Measure(DisplayValue(p), {14, gui::kWeightSemibold, true}).w;
      EXPECT_LE(text_w, 42) << p;
      // Some of the text's white reaches the right end of the box (it is aligned to the end).
      bool ink = false;
      for (int y = static_cast<int>(18 * scale); y < static_cast<int>(34 * scale); ++y) {
        for (int x = static_cast<int>(236 * scale); x < static_cast<int>(246 * scale); ++x) {
          ink |= out.ColorAt(x, y).r > 200 && out.ColorAt(x, y).a > 150;
        }
      }
      EXPECT_TRUE(ink) << p;
      EXPECT_TRUE(r.ui().FindInfo(AccessibleLabel(m.content)).has_value());
    }
  }
}

}  // namespace
}  // namespace vantrel::osd
