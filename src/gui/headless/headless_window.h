// The offscreen backend: windows that render into bitmaps, take injected pointer, wheel and key input,
// and save their frames as PNG. Used by native builds, tests and the gallery's picture mode. GUI thread
// only, like every window.
#pragma once

#include <string>

#include "gui/window.h"

namespace vantrel::gui::headless {

class HeadlessWindow : public Window {
 public:
  explicit HeadlessWindow(WindowOptions opts, Fonts& fonts = Fonts::Default());
  ~HeadlessWindow() override;

  void Show() override;
  void ShowNoActivate() override;
  void Hide() override;
  void Destroy() override;
  bool IsVisible() const override { return visible_; }
  bool IsDestroyed() const override { return destroyed_; }
  void RequestRedraw() override { renderer_.Invalidate(); }
  void SetIgnoreMouse(bool ignore) override { opts_.ignore_mouse = ignore; }
  void* NativeHandle() const override { return const_cast<HeadlessWindow*>(this); }
  Rect Bounds() const override { return bounds_; }
  float Scale() const override { return scale_; }

  // Display scale (1.0 = 100 %); the bitmap is the content size times the scale.
  void SetScale(float scale);
  // Resizes the content area (units), respecting the minimum size.
  void Resize(Size size);
  void Move(Point pos) { bounds_.x = pos.x, bounds_.y = pos.y; }
  bool activated() const { return activated_; }

  // Input in units relative to the content area; ignored while the window ignores the mouse.
  void PointerMove(Point p);
  void PointerDown(Point p, int button = 0);
  void PointerUp(Point p, int button = 0);
  void Click(Point p);
  void Wheel(Point p, float notches);
  void KeyDown(Key key, Modifiers mods = {});
  // A key by its virtual-key code, as a window's key messages carry it; `mods` are the modifiers held
  // after the press (or the release), as the system reports them.
  void PressCode(int code, Modifiers mods = {});
  void ReleaseCode(int code, Modifiers mods = {});
  void TypeText(const std::string& utf8);

  // Renders a frame if one was requested (or always with `force`) and returns the pixels.
  const Bitmap& Render(bool force = false);
  // Number of frames drawn so far.
  int frames() const { return frames_; }
  base::Status SavePng(const std::string& path);
  Ui& ui() { return renderer_.ui(); }
  std::string& clipboard() { return clipboard_; }

 private:
  FrameRenderer renderer_;
  Bitmap bitmap_;
  Rect bounds_;
  float scale_ = 1;
  bool visible_ = false;
  bool destroyed_ = false;
  bool activated_ = false;
  int frames_ = 0;
  std::string clipboard_;
};

}  // namespace vantrel::gui::headless
