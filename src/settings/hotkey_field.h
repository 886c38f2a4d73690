// The editor of a hotkey parameter: a key recorder over the draft's text (the user presses the
// combination instead of writing it), with a warning under it when another rule uses the combination,
// when another program holds it, or when the key cannot be used. GUI thread, inside the view's pass.
#pragma once

#include <string>

#include "gui/ui.h"
#include "settings/state.h"

namespace vantrel::settings {

// `text` is the parameter's text in the selected rule's draft; `key` keys the recorder. Returns true
// when the text changed.
bool HotkeyField(gui::Ui& u, WindowState& w, std::string& text, const std::string& key);

// The name of another rule of the working copy whose hotkey trigger has the same combination as
// `text`, or empty (also when `text` does not parse).
std::string HotkeyUsedBy(const WindowState& w, const std::string& text);

}  // namespace vantrel::settings
