/*
 * Turns modifier text into flags and checks such flags against the keys held now.
 */
#include "trigger/modifiers.h"

#include <string>

#include "base/text.h"
#include "platform/key_state.h"

namespace vantrel::trigger {

base::Result<std::uint32_t> ParseModifiers(std::string_view text) {
  if (text.empty()) {
    return std::uint32_t{0};
  }
  const std::string lower = base::AsciiLower(text);
  std::uint32_t mods = 0;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = lower.find('+', from);
    const std::string piece = lower.substr(from, at == std::string::npos ? std::string::npos : at - from);
    const std::uint32_t flag = ModifierFlag(piece);
    // Zero marks an unknown name, so one bad piece rejects the whole text and no partial set of
    // flags is returned.
    if (flag == 0) {
      return base::Error(base::Format("modifiers: unknown key %q in %q", {piece, std::string(text)}),
                         &kModifiersInvalid);
    }
    mods |= flag;
    if (at == std::string::npos) {
      return mods;
    }
    // For "ctrl+" this is 5, the text's length; substr accepts that and yields an empty piece,
    // which is then refused.
    from = at + 1;
  }
}

// A modifier that is not asked for is skipped, so it can never block.
bool ModifiersHeld(std::uint32_t mods) {
  return ((mods & kModCtrl) == 0 || platform::KeyHeld(platform::kVkCtrl)) &&
         ((mods & kModAlt) == 0 || platform::KeyHeld(platform::kVkAlt)) &&
         ((mods & kModShift) == 0 || platform::KeyHeld(platform::kVkShift)) &&
         ((mods & kModWin) == 0 || platform::KeyHeld(platform::kVkLWin) ||
          platform::KeyHeld(platform::kVkRWin));
}

}  // namespace vantrel::trigger
