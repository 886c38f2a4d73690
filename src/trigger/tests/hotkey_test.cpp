/*
 * Checks hotkey triggers from text to event against the headless hotkey functions, which stand in
 * for the system: they press combinations, mark one as taken and count open ports. The first tests
 * cover parsing and the factory's errors, the middle ones a trigger's start, presses,
 * cancellation, refusal and stop, and the last one the way back from a combination to text. Events
 * reach a Sink through the emit function given to Start, so tests that expect events wait for them
 * before looking. The headless state is shared by the tests, which is why ports and stray quits
 * are compared with a count taken beforehand.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "base/sync.h"
#include "base/tests/wait.h"
#include "trigger/hotkey.h"
#include "trigger/hotkey_headless.h"
#include "trigger/hotkey_record.h"

namespace vantrel::trigger {
namespace {

using namespace std::chrono_literals;

TEST(ParseHotkey, CombinationsAndErrors) {
  struct Case {
    const char* text;
    std::uint32_t mods;
    std::uint16_t vk;
    const char* error;
    const base::ErrorKind* kind;
  };
  // The modifier bits are alt 1, ctrl 2, shift 4 and win 8, so "win+shift+7" gives 8 + 4 = 12.
  // They are combined, not summed: ctrl named twice stays 2. The key is the code of the upper-case
  // letter or digit, 0x44 for d in either case. Spaces are not trimmed, so "ctrl + d" fails on the
  // piece "ctrl " with its trailing space.
  const Case cases[] = {
      {"ctrl+alt+d", 3, 0x44, nullptr, nullptr},
      {"Ctrl+Alt+D", 3, 0x44, nullptr, nullptr},
      {"d+ctrl", 2, 0x44, nullptr, nullptr},
      {"win+shift+7", 12, 0x37, nullptr, nullptr},
      {"ctrl+ctrl+z", 2, 0x5A, nullptr, nullptr},
      {"q", 0, 0x51, nullptr, nullptr},
      {"ctrl+alt", 0, 0, R"(hotkey: missing key in "ctrl+alt")", &kHotkeyMissingKey},
      {"ctrl+alt+", 0, 0, R"(hotkey: empty modifier in "ctrl+alt+")", &kHotkeyEndsWithPlus},
      {"ctrl++d", 0, 0, R"(hotkey: empty modifier in "ctrl++d")", &kHotkeyEmptyPart},
      {"+D", 0, 0, R"(hotkey: empty modifier in "+D")", &kHotkeyEmptyPart},
      {"ctrl+d+e", 0, 0, R"(hotkey: multiple keys in "ctrl+d+e")", &kHotkeyMultipleKeys},
      {"Ctrl+F1", 0, 0, R"(hotkey: unsupported key "f1")", &kHotkeyUnsupportedKey},
      {"ctrl + d", 0, 0, R"(hotkey: unsupported key "ctrl ")", &kHotkeyUnsupportedKey},
      {"ctrl+é", 0, 0, R"(hotkey: unsupported key "é")", &kHotkeyUnsupportedKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = ParseHotkey(c.text);
    if (c.error) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message(), c.error);
      // The text alone can't tell all failures apart: "ctrl+alt+" and "ctrl++d" both say "empty
      // modifier" and differ only in their kind.
      EXPECT_TRUE(r.error().Is(*c.kind));
    } else {
      ASSERT_TRUE(r.ok()) << r.error().message();
      EXPECT_EQ(r->mods, c.mods);
      EXPECT_EQ(r->vk, c.vk);
    }
  }
  // The unsupported piece travels alone in the cause, for the settings window's own words.
  auto bad = ParseHotkey("ctrl+F1");
  ASSERT_NE(bad.error().cause(), nullptr);
  EXPECT_EQ(bad.error().cause()->message(), "f1");
}

TEST(HotkeyFactory, MissingOrEmptyParam) {
  const char* want = R"(hotkey: missing param "hotkey" (e.g. "ctrl+alt+d"))";
  // An absent value, an empty string and a number all count as missing, so a value of the wrong
  // type gives this error and not a parse error.
  for (const config::Params& p :
       {config::Params{}, config::Params{{"hotkey", ""}}, config::Params{{"hotkey", 5}}}) {
    auto r = NewHotkeyTrigger(p);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), want);
    EXPECT_TRUE(r.error().Is(kHotkeyMissing));
  }
  // Text that is present but can't be parsed comes back with ParseHotkey's own message.
  auto bad = NewHotkeyTrigger({{"hotkey", "ctrl+f1"}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), R"(hotkey: unsupported key "f1")");
}

// Collects events; waits for a count.
struct Sink {
  std::mutex mu;
  std::vector<Event> events;
  // The returned function keeps a pointer to this sink, so the sink has to stay in place until the
  // trigger has stopped. The lock is needed because events are added while the test's thread may
  // be counting them.
  EmitFunc Emit() {
    return [this](const Event& ev) {
      std::lock_guard<std::mutex> lock(mu);
      events.push_back(ev);
    };
  }
  // Satisfied by `n` or more events; a test that wants exactly `n` checks the size afterwards.
  bool WaitFor(std::size_t n) {
    return base::testing::WaitUntil([&] {
      std::lock_guard<std::mutex> lock(mu);
      return events.size() >= n;
    });
  }
};

bool WaitRegistered(std::uint32_t mods, std::uint16_t vk) {
  return base::testing::WaitUntil([&] { return headless::IsHotkeyRegistered(mods, vk); });
}

TEST(HotkeyTrigger, EachPressOneEventWithTextAsConfigured) {
  auto made = NewHotkeyTrigger({{"hotkey", "Ctrl+Alt+K"}});
  ASSERT_TRUE(made.ok());
  Trigger& t = **made;
  EXPECT_EQ(t.ID(), "hotkey");
  EXPECT_EQ(HotkeyKind().name, "全局快捷键");
  Sink sink;
  const int ports_before = headless::OpenHotkeyPorts();
  ASSERT_TRUE(t.Start(base::Context::Background(), sink.Emit()).ok());
  ASSERT_TRUE(t.Start(base::Context::Background(), sink.Emit()).ok());  // no second thread
  ASSERT_TRUE(WaitRegistered(3, 'K'));
  // One port more after two calls of Start: the second call succeeded without opening another.
  EXPECT_EQ(headless::OpenHotkeyPorts(), ports_before + 1);
  ASSERT_TRUE(headless::PressHotkey(3, 'K'));
  ASSERT_TRUE(headless::PressHotkey(3, 'K'));
  ASSERT_TRUE(sink.WaitFor(2));
  {
    std::lock_guard<std::mutex> lock(sink.mu);
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[0].type, "hotkey");
    // The payload carries the text as it was configured, capitals included, not the lower-case
    // form FormatHotkey writes.
    EXPECT_EQ(sink.events[0].payload, (std::map<std::string, std::string>{{"hotkey", "Ctrl+Alt+K"}}));
  }
  // Stop returns once the combination is free again; stopping twice is harmless; it starts again.
  ASSERT_TRUE(t.Stop().ok());
  EXPECT_FALSE(headless::IsHotkeyRegistered(3, 'K'));
  EXPECT_EQ(headless::OpenHotkeyPorts(), ports_before);
  ASSERT_TRUE(t.Stop().ok());
  ASSERT_TRUE(t.Start(base::Context::Background(), sink.Emit()).ok());
  ASSERT_TRUE(WaitRegistered(3, 'K'));
  ASSERT_TRUE(t.Stop().ok());
}

TEST(HotkeyTrigger, ParentCancelledEmitsNothingMore) {
  auto made = NewHotkeyTrigger({{"hotkey", "alt+1"}});
  ASSERT_TRUE(made.ok());
  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  Sink sink;
  ASSERT_TRUE((*made)->Start(ctx, sink.Emit()).ok());
  // The press below must meet a registered combination; otherwise the empty sink would prove
  // nothing about the cancellation.
  ASSERT_TRUE(WaitRegistered(1, '1'));
  cancel();
  headless::PressHotkey(1, '1');  // the thread notices the cancellation at this message
  ASSERT_TRUE((*made)->Stop().ok());
  std::lock_guard<std::mutex> lock(sink.mu);
  EXPECT_TRUE(sink.events.empty());
}

// A combination another program holds is Start's error: the instance stays stopped with no thread left,
// and starts once the combination is free.
TEST(HotkeyTrigger, RefusedRegistrationFailsStart) {
  headless::SetHotkeyTakenElsewhere(2, 'Q', true);
  auto made = NewHotkeyTrigger({{"hotkey", "ctrl+q"}});
  ASSERT_TRUE(made.ok());
  const int stray_before = headless::StrayHotkeyQuits();
  const int ports_before = headless::OpenHotkeyPorts();
  // No emit function is needed, as this test never presses the combination.
  const base::Status st = (*made)->Start(base::Context::Background(), nullptr);
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(st.error().Is(kHotkeyTaken));
  EXPECT_EQ(st.error().message(), "register hotkey: Hot key is already registered.");
  EXPECT_EQ(headless::OpenHotkeyPorts(), ports_before);
  // Stopped: Stop has nothing to do and posts to no dead thread.
  ASSERT_TRUE((*made)->Stop().ok());
  // A quit posted to a thread that has already ended would raise this count.
  EXPECT_EQ(headless::StrayHotkeyQuits(), stray_before);

  headless::SetHotkeyTakenElsewhere(2, 'Q', false);
  ASSERT_TRUE((*made)->Start(base::Context::Background(), nullptr).ok());
  EXPECT_TRUE(headless::IsHotkeyRegistered(2, 'Q'));  // registered by the time Start returns
  ASSERT_TRUE((*made)->Stop().ok());
}

TEST(HotkeyTrigger, StopRightAfterStartNeverHangs) {
  // Nothing waits between Start and Stop, and the many rounds give the two a chance to meet at
  // different moments. Each round also checks that the combination was released.
  for (int i = 0; i < 50; ++i) {
    auto made = NewHotkeyTrigger({{"hotkey", "shift+x"}});
    ASSERT_TRUE(made.ok());
    ASSERT_TRUE((*made)->Start(base::Context::Background(), nullptr).ok());
    ASSERT_TRUE((*made)->Stop().ok());
    EXPECT_FALSE(headless::IsHotkeyRegistered(4, 'X'));
  }
}

// What the settings window's recorder writes reads back as the combination pressed; a key the syntax has
// no name for gives no text.
TEST(FormatHotkey, ReadsBackAsPressed) {
  // The samples run from no modifier at all to all four, with both letters and a digit as keys.
  for (const HotkeyCombo combo :
       {HotkeyCombo{kModCtrl | kModAlt, 'D'}, HotkeyCombo{kModWin | kModShift, '7'}, HotkeyCombo{0, 'Q'},
        HotkeyCombo{kModAlt | kModCtrl | kModShift | kModWin, 'Z'}}) {
    const std::optional<std::string> text = FormatHotkey(combo);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(ParseHotkey(*text).value(), combo) << *text;
  }
  EXPECT_EQ(FormatHotkey({kModCtrl | kModAlt, 'D'}), "ctrl+alt+d");
  // Modifiers are written in a fixed order, ctrl before alt and shift before win, whatever order
  // the bits were named in.
  EXPECT_EQ(FormatHotkey({kModShift | kModWin, '7'}), "shift+win+7");
  EXPECT_EQ(FormatHotkey({kModCtrl, 0x70}), std::nullopt);  // F1
  // '@' is 0x40, directly below 'A' at 0x41, so this checks the lower edge of the letter range.
  EXPECT_EQ(FormatHotkey({kModCtrl, '@'}), std::nullopt);
}

}  // namespace
}  // namespace vantrel::trigger
