// The real WH_MOUSE_LL hook under Windows (and Wine), fed by SendInput.
#include <windows.h>
// after windows.h
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <thread>

#include "base/win/unique_handle.h"
#include "platform/mouse_hook.h"
#include "platform/tests/send_input.h"

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;

using test_input::SendMove;
using test_input::SendWheel;

// The next event of `hook` that satisfies `want`, within two seconds.
template <typename Pred>
std::optional<MouseEvent> NextMatching(MouseHook& hook, Pred want) {
  // One deadline covers the whole search, so a stream of unwanted events cannot stretch it past
  // two seconds. Events that fail `want` are consumed: looking for the wheel discards a move
  // queued before it, so tests must search in the order they sent.
  auto [ctx, cancel] = base::Context::WithTimeout(base::Context::Background(), 2s);
  while (auto ev = hook.Next(ctx)) {
    if (want(*ev)) {
      cancel();
      return ev;
    }
  }
  cancel();
  return std::nullopt;
}

bool ThreadAlive(DWORD id) {
  base::win::UniqueFileHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  // A failed snapshot counts as alive, so a test that waits for the thread to end cannot pass by
  // accident.
  if (!snap) {
    return true;
  }
  THREADENTRY32 te{};
  // Thread32First fails unless dwSize holds the size of the structure.
  te.dwSize = sizeof(te);
  for (BOOL ok = Thread32First(snap.Get(), &te); ok; ok = Thread32Next(snap.Get(), &te)) {
    // The snapshot holds the threads of every process, hence the check on the owner as well as the
    // id.
    if (te.th32OwnerProcessID == GetCurrentProcessId() && te.th32ThreadID == id) {
      return true;
    }
  }
  return false;
}

TEST(MouseHookWinTest, TheHookSeesInjectedMovesAndWheel) {
  MouseHook hook(256);
  ASSERT_TRUE(hook.Start().ok());
  ASSERT_TRUE(hook.Start().ok());
  EXPECT_FALSE(hook.InstallErr());

  ASSERT_TRUE(SendMove(300, 200));
  const auto move = NextMatching(hook, [](const MouseEvent& ev) { return ev.message == kMouseMove; });
  ASSERT_TRUE(move);
  EXPECT_NEAR(move->x, 300, 1);
  EXPECT_NEAR(move->y, 200, 1);

  ASSERT_TRUE(SendWheel(120));
  auto wheel = NextMatching(hook, [](const MouseEvent& ev) { return ev.message == kMouseWheel; });
  ASSERT_TRUE(wheel);
  EXPECT_EQ(WheelDelta(*wheel), 120);
  EXPECT_FALSE(wheel->blocked);
  // The negative delta travels as a DWORD, 0xFFFFFF88, so this checks that its sign survives.
  ASSERT_TRUE(SendWheel(-120));
  wheel = NextMatching(hook, [](const MouseEvent& ev) { return ev.message == kMouseWheel; });
  ASSERT_TRUE(wheel);
  EXPECT_EQ(WheelDelta(*wheel), -120);
  // One move and two wheel turns make three calls; a real mouse moving meanwhile may add more.
  EXPECT_GE(hook.CallbackCalls(), 3u);
  EXPECT_TRUE(hook.Stop().ok());
}

TEST(MouseHookWinTest, StopRemovesTheHookAndEndsItsThread) {
  MouseHook hook(16);
  ASSERT_TRUE(hook.Start().ok());
  const DWORD id = hook.core()->ThreadID();
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(ThreadAlive(id));
  ASSERT_TRUE(hook.Stop().ok());
  EXPECT_TRUE(hook.core()->Finished());
  bool alive = true;
  // Polls for about a second at most (100 times 10 ms) and leaves early once the thread is gone;
  // `alive` stays true if it never goes.
  for (int i = 0; i < 100 && (alive = ThreadAlive(id)); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(alive);

  const std::uint64_t calls = hook.CallbackCalls();
  ASSERT_TRUE(SendMove(400, 400));
  ASSERT_TRUE(SendWheel(120));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(hook.CallbackCalls(), calls);  // the system calls it no more
}

TEST(MouseHookWinTest, AFilterSwallowsTheWheelForEveryLaterHook) {
  MouseHook outer(64);  // installed first: asked after the swallowing one
  ASSERT_TRUE(outer.Start().ok());
  MouseHook swallowing(64);
  swallowing.SetFilter([](const MouseEvent& ev) { return ev.message == kMouseWheel; });
  ASSERT_TRUE(swallowing.Start().ok());

  // The move goes first to show that `outer` receives events, so the missing wheel below cannot be
  // blamed on a dead hook.
  ASSERT_TRUE(SendMove(500, 500));
  ASSERT_TRUE(SendWheel(120));
  const auto seen = NextMatching(swallowing, [](const MouseEvent& ev) { return ev.message == kMouseWheel; });
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->blocked);
  ASSERT_TRUE(NextMatching(outer, [](const MouseEvent& ev) { return ev.message == kMouseMove; }));
  // When the test passes, this search runs its full two seconds.
  EXPECT_FALSE(NextMatching(outer, [](const MouseEvent& ev) { return ev.message == kMouseWheel; }));
}

}  // namespace
}  // namespace vantrel::platform
