/*
 * Turns the "keys" parameter into a key combination and presses it through a KeySink. Validate and
 * Execute both go through ParseKeys, so they refuse the same texts with the same errors. Execute
 * parses the text again on its run, so no state passes from Validate to it.
 */
#include "action/send_keys.h"

#include <string>
#include <variant>

#include "action/params.h"
#include "base/text.h"
#include "platform/key_combo.h"

namespace vantrel::action {
namespace {

base::Result<platform::KeyCombo> ParseKeys(const std::string& keys) {
  if (keys.empty()) {
    return base::Error(R"(send_keys: missing param "keys" (e.g. "win+d"))", &kSendKeysMissing);
  }
  auto parsed = platform::ParseKeyCombo(keys, platform::KeyNames::kAll);
  // get_if gives null when the variant holds a fault instead, which is then read below.
  if (const auto* combo = std::get_if<platform::KeyCombo>(&parsed)) {
    return *combo;
  }
  const auto& fault = std::get<platform::KeyComboFault>(parsed);
  switch (fault.kind) {
    case platform::KeyComboFault::Kind::kEmptyPart:
      return base::Error(base::Format("send_keys: empty part in %q", {keys}), &kSendKeysEmptyPart);
    // The message is the same as for an empty part; the kind alone tells "win+" from "win++d".
    case platform::KeyComboFault::Kind::kEndsWithPlus:
      return base::Error(base::Format("send_keys: empty part in %q", {keys}), &kSendKeysEndsWithPlus);
    case platform::KeyComboFault::Kind::kMultipleKeys:
      return base::Error(base::Format("send_keys: multiple keys in %q", {keys}), &kSendKeysMultipleKeys);
    // Leaves the switch for the return below, so the function returns an error for this kind too.
    case platform::KeyComboFault::Kind::kUnsupportedKey:
      break;
  }
  return base::Error::WithCause(base::Format("send_keys: unsupported key %q", {fault.piece}),
                                base::Error(fault.piece, &kSendKeysUnsupportedKey));
}

class SendKeysAction : public Action {
 public:
  explicit SendKeysAction(platform::KeySink* keys) : keys_(keys) {}
  base::Status Execute(const base::Context& /*ctx*/, const config::Params& params) override {
    // A parse error returns from here, before anything is pressed.
    VT_ASSIGN_OR_RETURN(const platform::KeyCombo combo, ParseKeys(GetString(params, "keys")));
    return platform::SendKeys(*keys_, platform::ChordEvents(combo));
  }
  // Does not touch keys_, which is why an action with a null sink can still be validated.
  base::Status Validate(const config::Params& params) const override {
    VT_TRY(ParseKeys(GetString(params, "keys")));
    return {};
  }

 private:
  // Not owned; Execute dereferences it without a check.
  platform::KeySink* const keys_;
};

}  // namespace

std::shared_ptr<Action> NewSendKeysAction(platform::KeySink* keys) {
  return std::make_shared<SendKeysAction>(keys);
}

Kind SendKeysKind(platform::KeySink* keys) {
  return {"send_keys",
          "发送按键",
          {config::ValueParam(
              "keys", "按键组合", "string", true, config::ParamValue("win+d"),
              "修饰键(ctrl/alt/shift/win)加一个按键，用 + 连接，例如 ctrl+win+right、win+d；按键可以是"
              "字母、数字、f1–f24、left/right/up/down、home/end/page_up/page_down、"
              "esc/enter/tab/space/delete 或 media_next 等媒体键")},
          [keys] { return NewSendKeysAction(keys); }};
}

}  // namespace vantrel::action
