// Moves the X pointer at a steady rate for the side-by-side run (bench/side-by-side.sh), all from one
// process through libxdo: a process started per move (xdotool) would cost more than the programs being
// measured, and its start-up time would set the rate instead of the clock.
//   pointer_driver middle RATE SECONDS             to and fro along a line across the screen's middle
//   pointer_driver top RATE SECONDS WHEEL_EVERY    to and fro along the top edge, with a wheel notch
//                                                  (up and down in turn) after every WHEEL_EVERY moves
// Moves are paced against their planned times, so a late one is caught up and the rate holds over the
// run. The pointer ends in the middle of the screen. Prints what was done and how long it took.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

extern "C" {
#include <xdo.h>
}

namespace {

constexpr int kMiddleSweep = 600;  // px, centred on the screen
constexpr int kMiddleStep = 6;     // px per move: one sweep a second at 100 moves a second
constexpr int kEdgeY = 2;          // inside the top edge's band
constexpr int kEdgeMargin = 300;   // px kept clear of the top corners
constexpr int kEdgeStep = 12;
constexpr int kWheelUp = 4;  // X buttons 4 and 5 are the wheel's notches
constexpr int kWheelDown = 5;

// Position number `i` of a walk to and fro between `from` and `to` in steps of `step`.
int ToAndFro(int i, int from, int to, int step) {
  const int span = (to - from) / step;
  const int at = i % (2 * span);
  return from + step * (at <= span ? at : 2 * span - at);
}

int Usage() {
  std::fprintf(stderr, "usage: pointer_driver middle RATE SECONDS | top RATE SECONDS WHEEL_EVERY\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    return Usage();
  }
  const std::string mode = argv[1];
  const int rate = std::atoi(argv[2]);
  const int seconds = std::atoi(argv[3]);
  const int wheel_every = argc > 4 ? std::atoi(argv[4]) : 0;
  if ((mode != "middle" && mode != "top") || rate <= 0 || seconds <= 0 ||
      (mode == "top" && wheel_every <= 0)) {
    return Usage();
  }
  xdo_t* xdo = xdo_new(nullptr);
  if (xdo == nullptr) {
    std::fprintf(stderr, "pointer_driver: cannot open the X display\n");
    return 1;
  }
  unsigned int width = 0;
  unsigned int height = 0;
  xdo_get_viewport_dimensions(xdo, &width, &height, 0);
  const int mid_x = static_cast<int>(width) / 2;
  const int mid_y = static_cast<int>(height) / 2;

  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::nanoseconds(std::chrono::seconds(1)) / rate;
  const int moves = rate * seconds;
  int notches = 0;
  int failures = 0;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < moves; ++i) {
    std::this_thread::sleep_until(start + i * period);
    int x = 0;
    int y = 0;
    if (mode == "middle") {
      x = ToAndFro(i, mid_x - kMiddleSweep / 2, mid_x + kMiddleSweep / 2, kMiddleStep);
      y = mid_y;
    } else {
      x = ToAndFro(i, kEdgeMargin, static_cast<int>(width) - kEdgeMargin, kEdgeStep);
      y = kEdgeY;
    }
    failures += xdo_move_mouse(xdo, x, y, 0) != 0 ? 1 : 0;
    if (wheel_every > 0 && (i + 1) % wheel_every == 0) {
      // Up and down in turn, so that what the notches adjust stays near where it was.
      const int button = notches % 2 == 0 ? kWheelUp : kWheelDown;
      failures += xdo_mouse_down(xdo, CURRENTWINDOW, button) != 0 ? 1 : 0;
      failures += xdo_mouse_up(xdo, CURRENTWINDOW, button) != 0 ? 1 : 0;
      ++notches;
    }
  }
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  xdo_move_mouse(xdo, mid_x, mid_y, 0);
  xdo_free(xdo);
  std::printf("moves=%d notches=%d seconds=%.2f failures=%d\n", moves, notches, took, failures);
  return failures == 0 ? 0 : 1;
}
