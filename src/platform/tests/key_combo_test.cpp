/*
 * Checks the way from a combo's text to the key events that play it. The parser returns a variant,
 * either modifier bits with a Windows virtual-key code or a fault, and tables of cases cover both
 * outcomes. A combo then expands into an ordered list of presses and releases, and a last test
 * sorts key codes into extended and ordinary ones. A key code of 0 means modifiers alone
 * throughout.
 */
#include "platform/key_combo.h"

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

TEST(KeyCombo, EveryKeyNameAndItsCode) {
  struct Case {
    const char* text;
    std::uint32_t mods;
    std::uint16_t vk;
  };
  // Case and the order of modifiers do not matter, and some keys have two names, such as del and
  // delete. Function keys count up from 0x70, so f12 is 0x70 + 11 = 0x7B and f24 is 0x87.
  const Case cases[] = {
      {"ctrl+win+right", kModCtrl | kModWin, 0x27},
      {"Win+D", kModWin, 0x44},
      {"shift+alt+Left", kModShift | kModAlt, 0x25},
      {"up", 0, 0x26},
      {"down", 0, 0x28},
      {"f1", 0, 0x70},
      {"ctrl+F12", kModCtrl, 0x7B},
      {"f24", 0, 0x87},
      {"home", 0, 0x24},
      {"end", 0, 0x23},
      {"page_up", 0, 0x21},
      {"pgdn", 0, 0x22},
      {"insert", 0, 0x2D},
      {"ctrl+alt+delete", kModCtrl | kModAlt, 0x2E},
      {"del", 0, 0x2E},
      {"tab", 0, 0x09},
      {"alt+enter", kModAlt, 0x0D},
      {"escape", 0, 0x1B},
      {"esc", 0, 0x1B},
      {"ctrl+space", kModCtrl, 0x20},
      {"backspace", 0, 0x08},
      {"print_screen", 0, 0x2C},
      {"media_play_pause", 0, 0xB3},
      {"media_next", 0, 0xB0},
      {"media_previous", 0, 0xB1},
      {"media_stop", 0, 0xB2},
      {"volume_up", 0, 0xAF},
      {"volume_down", 0, 0xAE},
      {"volume_mute", 0, 0xAD},
      {"7", 0, 0x37},
      // Modifiers alone: the caller decides.
      {"win", kModWin, 0},
      {"ctrl+shift", kModCtrl | kModShift, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = ParseKeyCombo(c.text, KeyNames::kAll);
    // Must come before std::get, which throws when the variant holds the other alternative.
    ASSERT_TRUE(std::holds_alternative<KeyCombo>(r));
    EXPECT_EQ(std::get<KeyCombo>(r), (KeyCombo{c.mods, c.vk}));
  }
}

TEST(KeyCombo, Faults) {
  using Kind = KeyComboFault::Kind;
  struct Case {
    const char* text;
    KeyNames names;
    Kind kind;
    // The offending part for an unsupported key, empty for the faults of form.
    const char* piece;
  };
  // The piece comes back in lower case but untrimmed: "Right" gives "right", and "ctrl + d" fails
  // on "ctrl " with its space. An empty last part counts as ending with a plus, even when the text
  // is empty, while an empty part before that is its own fault.
  const Case cases[] = {
      // Letters and digits only: the named keys are not keys at all.
      {"ctrl+f1", KeyNames::kLettersAndDigits, Kind::kUnsupportedKey, "f1"},
      {"win+Right", KeyNames::kLettersAndDigits, Kind::kUnsupportedKey, "right"},
      {"f0", KeyNames::kAll, Kind::kUnsupportedKey, "f0"},
      {"f25", KeyNames::kAll, Kind::kUnsupportedKey, "f25"},
      {"f01", KeyNames::kAll, Kind::kUnsupportedKey, "f01"},
      {"f1x", KeyNames::kAll, Kind::kUnsupportedKey, "f1x"},
      {"ctrl + d", KeyNames::kAll, Kind::kUnsupportedKey, "ctrl "},
      {"play_pause", KeyNames::kAll, Kind::kUnsupportedKey, "play_pause"},
      {"", KeyNames::kAll, Kind::kEndsWithPlus, ""},
      {"ctrl+", KeyNames::kAll, Kind::kEndsWithPlus, ""},
      {"ctrl++d", KeyNames::kAll, Kind::kEmptyPart, ""},
      {"+d", KeyNames::kAll, Kind::kEmptyPart, ""},
      {"ctrl+left+right", KeyNames::kAll, Kind::kMultipleKeys, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = ParseKeyCombo(c.text, c.names);
    ASSERT_TRUE(std::holds_alternative<KeyComboFault>(r));
    EXPECT_EQ(std::get<KeyComboFault>(r).kind, c.kind);
    EXPECT_EQ(std::get<KeyComboFault>(r).piece, c.piece);
  }
}

TEST(KeyCombo, ChordPressesModifiersAroundTheKey) {
  using E = std::vector<KeyEvent>;
  // The order of presses is fixed, whatever order the bits are written in: Ctrl comes first here
  // although Win is named first. Releases mirror the presses, and `true` marks a release.
  EXPECT_EQ(ChordEvents({kModWin | kModCtrl, 0x27}),
            (E{{0x11, false}, {0x5B, false}, {0x27, false}, {0x27, true}, {0x5B, true}, {0x11, true}}));
  EXPECT_EQ(ChordEvents({kModAlt | kModShift | kModCtrl, 0x2E}), (E{{0x11, false},
                                                                    {0x12, false},
                                                                    {0x10, false},
                                                                    {0x2E, false},
                                                                    {0x2E, true},
                                                                    {0x10, true},
                                                                    {0x12, true},
                                                                    {0x11, true}}));
  EXPECT_EQ(ChordEvents({0, 0xB3}), (E{{0xB3, false}, {0xB3, true}}));
  // Without a key the modifier is simply tapped; no event with code 0 may appear.
  EXPECT_EQ(ChordEvents({kModWin, 0}), (E{{0x5B, false}, {0x5B, true}}));
}

TEST(KeyCombo, ExtendedKeys) {
  // Navigation, Win, volume and media keys; a failure prints the code in decimal, so 0x21 shows as
  // 33.
  for (const std::uint16_t vk : {0x21, 0x25, 0x28, 0x2D, 0x2E, 0x5B, 0xAD, 0xB3}) {
    EXPECT_TRUE(IsExtendedKey(vk)) << vk;
  }
  // Enter (0x0D) is here because the main key and the keypad's share the code, and only the
  // keypad's is extended.
  for (const std::uint16_t vk : {0x08, 0x09, 0x0D, 0x11, 0x1B, 0x20, 0x41, 0x70}) {
    EXPECT_FALSE(IsExtendedKey(vk)) << vk;
  }
}

}  // namespace
}  // namespace vantrel::platform
