// The key recorder: a field that takes the next key combination pressed while it records, for
// settings that bind a system-wide shortcut. It knows keys by their virtual-key codes only; what a
// combination means, and how it is written down, is the caller's.
#include <string>

#include "gui/ui.h"
#include "gui/ui_internal.h"

namespace vantrel::gui {
namespace {

// The modifier a modifier key's code stands for, added to (or, on release, taken from) `mods`. The
// state a key message reports may be a step behind the key itself, so the key's own code decides.
void ApplyModifierKey(Modifiers& mods, int code, bool down) {
  switch (code) {
    case 0x10:
    case 0xA0:
    case 0xA1:
      mods.shift = down;
      break;
    case 0x11:
    case 0xA2:
    case 0xA3:
      mods.ctrl = down;
      break;
    case 0x12:
    case 0xA4:
    case 0xA5:
      mods.alt = down;
      break;
    case 0x5B:
    case 0x5C:
      mods.win = down;
      break;
    default:
      break;
  }
}

bool AnyModifier(const Modifiers& m) { return m.ctrl || m.alt || m.shift || m.win; }

// "ctrl+alt+…": the modifiers held so far, in the order people say them.
std::string HeldText(const Modifiers& m) {
  std::string s;
  for (const auto& [on, name] :
       {std::pair{m.ctrl, "ctrl"}, {m.alt, "alt"}, {m.shift, "shift"}, {m.win, "win"}}) {
    if (on) {
      s += name;
      s += "+";
    }
  }
  return s.empty() ? s : s + "…";
}

}  // namespace

KeyRecord Ui::KeyRecorder(std::string_view shown, const Props& p) {
  const int n = Add(ElementKind::kKeyRecorder, p);
  const std::uint64_t id = nodes_[n].id;
  WidgetState& st = State(id);
  KeyRecord out;
  if (!p.disabled) {
    Focusable(id);
    if (focus_ != id && st.recording) {
      st.recording = false;
      out.kind = KeyRecord::Kind::kCancelled;
    }
    if (Clicked(id) && !st.recording) {
      st.recording = true;
      st.held = {};
    }
    for (const InputEvent& e : EventsFor(id, true)) {
      const bool down = e.type == InputEvent::Type::kKeyDown;
      if (e.type != InputEvent::Type::kKeyDown && e.type != InputEvent::Type::kKeyUp) {
        continue;  // typed text: the key's press has told all
      }
      if (!st.recording) {
        if (down && (e.key == Key::kEnter || e.key == Key::kSpace)) {
          st.recording = true;
          st.held = {};
        }
        continue;
      }
      if (IsModifierCode(e.code)) {
        st.held = e.mods;
        ApplyModifierKey(st.held, e.code, down);
        continue;
      }
      if (!down) {
        continue;
      }
      if (e.key == Key::kEscape && !AnyModifier(e.mods)) {
        st.recording = false;
        out.kind = KeyRecord::Kind::kCancelled;
      } else if (e.key == Key::kBackspace && !AnyModifier(e.mods)) {
        st.recording = false;
        out.kind = KeyRecord::Kind::kCleared;
      } else if (e.code != 0) {
        st.recording = false;
        out.kind = KeyRecord::Kind::kRecorded;
        out.chord = {e.mods, e.code};
      }
    }
  } else {
    st.recording = false;
  }
  Node& node = nodes_[n];
  node.on = st.recording;
  if (st.recording) {
    const std::string held = HeldText(st.held);
    node.text = held.empty() ? p.description : held;
  } else {
    node.text = shown.empty() ? p.placeholder : std::string(shown);
  }
  // Says whether `text` is the value itself (painted in the text colour) or a prompt.
  node.index = (!st.recording && !shown.empty()) || (st.recording && !HeldText(st.held).empty()) ? 1 : 0;
  if (out.kind != KeyRecord::Kind::kNone || Clicked(id)) {
    another_ = true;
  }
  return out;
}

}  // namespace vantrel::gui
