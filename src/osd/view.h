// The capsule's picture: a frosted, translucent pill (the captured backdrop, blurred and tinted) with an
// icon, a thin level bar and the value, and a glow under the pointer while it hovers. A pure function
// of a CapsuleModel, drawn with the toolkit's widget layer; it runs on the thread that renders the
// window (the GUI thread), and in tests and benchmarks on theirs.
#pragma once

#include <cstdint>
#include <string>

#include "gui/bitmap.h"
#include "gui/color.h"
#include "gui/icon.h"
#include "gui/theme.h"
#include "gui/ui.h"

namespace vantrel::osd {

enum class Kind { kVolume = 0, kMute = 1, kBrightness = 2 };

// What the capsule shows.
struct Content {
  Kind kind = Kind::kVolume;
  int percent = 0;  // −1: unknown (a dash); above 100 shows as 100
  bool muted = false;
  bool software = false;  // brightness set by software dimming
  friend bool operator==(const Content&, const Content&) = default;
};

// The resting background layers (photographed backdrop, its blur, the panel) composed once per
// photograph, pixel size and scale; frames without hover draw it as one bitmap instead of four layers.
// Owned by the capsule, used on the GUI thread (or the test's thread).
class BackgroundCache {
 public:
  // The composed layers for a box of `size` units at `scale`; rebuilt when any key changed.
  const gui::Bitmap& Get(const gui::Bitmap* backdrop, std::uint64_t backdrop_version, gui::Size size,
                         float scale);
  int builds() const { return builds_; }

 private:
  gui::Bitmap bitmap_;  // the composed layers
  gui::Bitmap panel_;   // the resting panel alone
  const gui::Bitmap* backdrop_ = nullptr;
  std::uint64_t version_ = 0;
  gui::Size size_;
  float scale_ = 0;
  int builds_ = 0;
};

// Everything one frame needs.
struct CapsuleModel {
  Content content;
  bool vertical = false;  // left or right edge
  bool hover = false;
  gui::Point hover_at{0.5f, 0.5f};        // the pointer relative to the capsule, 0…1 on both axes
  const gui::Bitmap* backdrop = nullptr;  // the screen behind the capsule; nullptr: none
  // Changes with every new photograph in `backdrop` (the bitmap is updated in place).
  std::uint64_t backdrop_version = 0;
  // Where the resting background is kept between frames; nullptr: the layers are drawn every frame.
  BackgroundCache* background = nullptr;
};

// The view function body of the capsule window.
void DrawCapsule(gui::Ui& u, const CapsuleModel& m);

// The pieces of the picture, for the view and for tests.
std::string DisplayValue(int percent);  // "37%", "100%" for anything above, "—" below 0
std::string AccessibleLabel(const Content& c);
gui::Color AccentFor(const Content& c);
gui::Color ValueColor(const Content& c);
const gui::Icon& IconFor(const Content& c);

// The capsule alone rendered at `scale` into a transparent bitmap of its size in pixels, as its window
// draws it (PNG output, benchmarks).
gui::Bitmap RenderCapsule(const CapsuleModel& m, float scale, const gui::Theme& theme = gui::Theme::Dark());

}  // namespace vantrel::osd
