/*
 * Turns a named media key into one key press. MediaKeyCode holds the accepted names, and both
 * Validate and Execute go through it, so the two agree on what is valid. Execute runs Validate
 * first, which keeps the code 0 from reaching the key sink.
 */
#include "action/media_key.h"

#include "action/params.h"
#include "base/text.h"

namespace vantrel::action {
namespace {

class MediaKeyAction : public Action {
 public:
  explicit MediaKeyAction(platform::KeySink* keys) : keys_(keys) {}
  base::Status Execute(const base::Context& /*ctx*/, const config::Params& params) override {
    VT_TRY(Validate(params));
    const std::uint16_t vk = MediaKeyCode(GetString(params, "key"));
    // The flag is false for the press and true for the release. Without the second entry the key
    // would stay down.
    return platform::SendKeys(*keys_, {{vk, false}, {vk, true}});
  }
  base::Status Validate(const config::Params& params) const override {
    const std::string key = GetString(params, "key");
    if (MediaKeyCode(key) == 0) {
      return base::Error(
          base::Format("media_key: invalid key %q (want play_pause|next|previous|stop)", {key}),
          &kMediaKeyInvalid);
    }
    return {};
  }

 private:
  platform::KeySink* const keys_;
};

}  // namespace

std::uint16_t MediaKeyCode(const std::string& key) {
  if (key == "play_pause") {
    return platform::kVkMediaPlayPause;
  }
  if (key == "next") {
    return platform::kVkMediaNextTrack;
  }
  if (key == "previous") {
    return platform::kVkMediaPrevTrack;
  }
  if (key == "stop") {
    return platform::kVkMediaStop;
  }
  // 0 is not a virtual-key code, so it can mean an unknown name. The comparisons are exact: "Next"
  // and "" both end here.
  return 0;
}

std::shared_ptr<Action> NewMediaKeyAction(platform::KeySink* keys) {
  return std::make_shared<MediaKeyAction>(keys);
}

Kind MediaKeyKind(platform::KeySink* keys) {
  return {"media_key",
          "媒体键",
          {config::SelectParam("key", "按键", true, "play_pause", {"play_pause", "next", "previous", "stop"},
                               {"播放/暂停", "下一曲", "上一曲", "停止"},
                               "按一下键盘上的媒体键，由正在播放的程序响应")},
          [keys] { return NewMediaKeyAction(keys); }};
}

}  // namespace vantrel::action
