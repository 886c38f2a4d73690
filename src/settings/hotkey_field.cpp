/*
 * Draws the key recorder of a hotkey parameter, writes the recorded combination into the draft's
 * text and picks at most one note to show beneath it. A recording is turned into a HotkeyCombo,
 * formatted back to text and tested once; the outcome is kept in w.hotkey_note, which outlives the
 * frame. The clash with another rule is instead worked out anew on each pass. Combinations are
 * compared in parsed form, so two spellings that parse alike count as the same hotkey.
 */
#include "settings/hotkey_field.h"

#include "trigger/hotkey_record.h"

namespace vantrel::settings {
namespace {

trigger::HotkeyCombo ComboOf(const gui::KeyChord& chord) {
  trigger::HotkeyCombo c;
  c.mods = (chord.mods.alt ? trigger::kModAlt : 0) | (chord.mods.ctrl ? trigger::kModCtrl : 0) |
           (chord.mods.shift ? trigger::kModShift : 0) | (chord.mods.win ? trigger::kModWin : 0);
  c.vk = static_cast<std::uint16_t>(chord.code);
  return c;
}

// The hotkey the selected rule has in the working copy, as it was last applied or saved: our own
// engine holds that one, so a probe of it would say "taken" about ourselves.
bool StoredHotkeyOfSelected(const WindowState& w, const trigger::HotkeyCombo& combo) {
  const int at = w.RuleIndex(w.sel);
  if (at < 0) {
    return false;
  }
  const config::Rule& r = w.cfg.rules[static_cast<std::size_t>(at)];
  const auto it = r.trigger.params.find("hotkey");
  // The type and end checks have to stay ahead of it->second, which must not be read when the rule
  // has no hotkey parameter.
  if (r.trigger.type != trigger::kHotkeyType || it == r.trigger.params.end() || !it->second.is_string()) {
    return false;
  }
  const auto stored = trigger::ParseHotkey(it->second.get<std::string>());
  return stored.ok() && stored.value() == combo;
}

// What the user should know about a combination just recorded, before saving it.
std::string NoteOnRecorded(const WindowState& w, const trigger::HotkeyCombo& combo, const std::string& text) {
  // The tests run left to right, so the probe is called only for a combination that neither
  // another rule nor the stored rule holds; an unset probe_hotkey yields no note.
  if (!HotkeyUsedBy(w, text).empty() || StoredHotkeyOfSelected(w, combo) || !w.options().probe_hotkey) {
    return "";  // the other rule is named under the field on every frame
  }
  const base::Status st = w.options().probe_hotkey(combo);
  if (st.ok()) {
    return "";
  }
  if (st.error().Is(trigger::kHotkeyTaken)) {
    return "其他程序正在使用这个组合键，保存后本规则不会触发；请换一个";
  }
  return "这个组合键现在无法注册：" + st.error().message();
}

}  // namespace

std::string HotkeyUsedBy(const WindowState& w, const std::string& text) {
  const auto mine = trigger::ParseHotkey(text);
  if (!mine.ok()) {
    return "";
  }
  for (const config::Rule& r : w.cfg.rules) {
    // The selected rule is skipped by id, since it would otherwise clash with its own stored
    // hotkey.
    if (r.id == w.sel || r.trigger.type != trigger::kHotkeyType) {
      continue;
    }
    const auto it = r.trigger.params.find("hotkey");
    if (it == r.trigger.params.end() || !it->second.is_string()) {
      continue;
    }
    const auto theirs = trigger::ParseHotkey(it->second.get<std::string>());
    if (theirs.ok() && theirs.value() == mine.value()) {
      return r.name.empty() ? r.id : r.name;
    }
  }
  return "";
}

bool HotkeyField(gui::Ui& u, WindowState& w, std::string& text, const std::string& key) {
  const gui::KeyRecord rec =
      u.KeyRecorder(text, gui::Props()
                              .FillWidth()
                              .Key(key)
                              .Label("录制快捷键")
                              .Placeholder("点击此处，然后按下组合键")
                              .Description("请按下组合键（Esc 取消，Backspace 清除）"));
  bool changed = false;
  if (rec.kind == gui::KeyRecord::Kind::kRecorded) {
    const trigger::HotkeyCombo combo = ComboOf(rec.chord);
    if (const std::optional<std::string> recorded = trigger::FormatHotkey(combo)) {
      changed = *recorded != text;
      text = *recorded;
      w.hotkey_note = WindowState::HotkeyNote{w.sel, text, NoteOnRecorded(w, combo, text)};
    } else {
      // The text stays as it was and the note is tied to that old text, so it can show until the
      // text or the selected rule changes.
      w.hotkey_note =
          WindowState::HotkeyNote{w.sel, text, "只能使用字母或数字键，可配合 ctrl、alt、shift、win"};
    }
  } else if (rec.kind == gui::KeyRecord::Kind::kCleared) {
    changed = !text.empty();
    text.clear();
    w.hotkey_note.reset();
  }
  const gui::Theme& t = u.theme();
  const std::string other = HotkeyUsedBy(w, text);
  std::string note;
  if (!other.empty()) {
    note = "规则“" + other + "”已在使用这个组合键，两条规则只有一条能生效";
  } else if (w.hotkey_note && w.hotkey_note->rule == w.sel && w.hotkey_note->value == text) {
    // A note left from another rule or an earlier text fails these comparisons and is passed over
    // without being erased.
    note = w.hotkey_note->text;
  } else if (const auto combo = trigger::ParseHotkey(text); combo.ok() && combo.value().mods == 0) {
    note = "没有修饰键：这个键在所有程序里都会触发本规则";
  }
  if (!note.empty()) {
    u.Text(note, gui::Props().FontSize(12).Color(t.warning).Key("hotkey-note"));
  }
  return changed;
}

}  // namespace vantrel::settings
