/*
 * Checks the actions that turn parameters into key presses, one for free combinations and one for
 * the media keys, against a sink that records batches instead of injecting them. Each case
 * validates its parameters, executes them and compares the recorded batch, or checks that refused
 * parameters send nothing. The last test ties the parameter descriptions given to the editor to
 * what validation accepts.
 */
#include <gtest/gtest.h>

#include "action/media_key.h"
#include "action/send_keys.h"

namespace vantrel::action {
namespace {

using platform::KeyEvent;
using Events = std::vector<KeyEvent>;

// The context is a function-local static, so the returned reference stays valid for the whole run.
const base::Context& Ctx() {
  static const base::Context ctx = base::Context::Background();
  return ctx;
}

// In each event the flag is true for a release. Keys go down in the order written and come up in
// reverse: ctrl+win+right presses 0x11, 0x5B, 0x27 and releases 0x27, 0x5B, 0x11.
TEST(SendKeys, PressesTheCombinationAsOneChord) {
  struct Case {
    const char* keys;
    Events events;
  };
  // Names are matched without regard to case, and a modifier on its own, as in "win", is a valid
  // combination.
  const Case cases[] = {
      {"ctrl+win+right",
       {{0x11, false}, {0x5B, false}, {0x27, false}, {0x27, true}, {0x5B, true}, {0x11, true}}},
      {"win+d", {{0x5B, false}, {0x44, false}, {0x44, true}, {0x5B, true}}},
      {"Ctrl+Shift+T",
       {{0x11, false}, {0x10, false}, {0x54, false}, {0x54, true}, {0x10, true}, {0x11, true}}},
      {"alt+f4", {{0x12, false}, {0x73, false}, {0x73, true}, {0x12, true}}},
      {"media_next", {{0xB0, false}, {0xB0, true}}},
      {"win", {{0x5B, false}, {0x5B, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    platform::RecordingKeySink sink;
    auto a = NewSendKeysAction(&sink);
    const config::Params params{{"keys", c.keys}};
    ASSERT_TRUE(a->Validate(params).ok());
    ASSERT_TRUE(a->Execute(Ctx(), params).ok());
    // One injection: nothing the user types can fall between the modifiers and the key.
    EXPECT_EQ(sink.Batches(), std::vector<Events>{c.events});
  }
}

TEST(SendKeys, RefusesWhatIsNotACombination) {
  struct Case {
    config::Params params;
    const char* message;
    const base::ErrorKind* kind;
  };
  // "ctrl+" and "ctrl++d" get the same wording, so only the error kind tells them apart. The text
  // is split at each plus without trimming, which is why "win + d" fails on "win " with its space,
  // and the rejected name is reported in lower case.
  const Case cases[] = {
      {{}, R"(send_keys: missing param "keys" (e.g. "win+d"))", &kSendKeysMissing},
      {{{"keys", 5}}, R"(send_keys: missing param "keys" (e.g. "win+d"))", &kSendKeysMissing},
      {{{"keys", "ctrl+"}}, R"(send_keys: empty part in "ctrl+")", &kSendKeysEndsWithPlus},
      {{{"keys", "ctrl++d"}}, R"(send_keys: empty part in "ctrl++d")", &kSendKeysEmptyPart},
      {{{"keys", "ctrl+left+right"}},
       R"(send_keys: multiple keys in "ctrl+left+right")",
       &kSendKeysMultipleKeys},
      {{{"keys", "ctrl+F25"}}, R"(send_keys: unsupported key "f25")", &kSendKeysUnsupportedKey},
      {{{"keys", "win + d"}}, R"(send_keys: unsupported key "win ")", &kSendKeysUnsupportedKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    platform::RecordingKeySink sink;
    auto a = NewSendKeysAction(&sink);
    base::Status st = a->Validate(c.params);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), c.message);
    EXPECT_TRUE(st.error().Is(*c.kind));
    // Run without the check (the engine never does), it still sends nothing.
    EXPECT_FALSE(a->Execute(Ctx(), c.params).ok());
    EXPECT_TRUE(sink.Batches().empty());
  }
  // The unsupported piece travels alone in the cause, for the settings window's own words.
  base::Status st = NewSendKeysAction(nullptr)->Validate({{"keys", "ctrl+F25"}});
  ASSERT_NE(st.error().cause(), nullptr);
  EXPECT_EQ(st.error().cause()->message(), "f25");
}

TEST(SendKeys, BlockedInputIsTheActionsError) {
  platform::RecordingKeySink sink;
  // The combination makes six events, three presses and three releases. The sink takes two of
  // them, and the action must report the shortfall instead of success.
  sink.LimitTo(2, "access denied");
  base::Status st = NewSendKeysAction(&sink)->Execute(Ctx(), {{"keys", "ctrl+win+right"}});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "send input: injected 2 of 6: access denied");
}

TEST(MediaKey, OnePressOfEachKey) {
  const std::pair<const char*, std::uint16_t> keys[] = {
      {"play_pause", 0xB3}, {"next", 0xB0}, {"previous", 0xB1}, {"stop", 0xB2}};
  // Each press and its release must arrive as one batch, so nothing can slip in between them.
  for (const auto& [key, vk] : keys) {
    SCOPED_TRACE(key);
    platform::RecordingKeySink sink;
    auto a = NewMediaKeyAction(&sink);
    ASSERT_TRUE(a->Validate({{"key", key}}).ok());
    ASSERT_TRUE(a->Execute(Ctx(), {{"key", key}}).ok());
    EXPECT_EQ(sink.Batches(), (std::vector<Events>{{{vk, false}, {vk, true}}}));
  }
  // A missing key, one in the wrong case and an unknown name are all the same kind of error, and
  // Execute refuses them too without relying on an earlier Validate.
  for (const config::Params& bad :
       {config::Params{}, config::Params{{"key", "Next"}}, config::Params{{"key", "mute"}}}) {
    platform::RecordingKeySink sink;
    auto a = NewMediaKeyAction(&sink);
    base::Status st = a->Validate(bad);
    ASSERT_FALSE(st.ok());
    EXPECT_TRUE(st.error().Is(kMediaKeyInvalid));
    EXPECT_FALSE(a->Execute(Ctx(), bad).ok());
    EXPECT_TRUE(sink.Batches().empty());
  }
  EXPECT_EQ(NewMediaKeyAction(nullptr)->Validate({{"key", "mute"}}).error().message(),
            R"(media_key: invalid key "mute" (want play_pause|next|previous|stop))");
}

TEST(KeysKinds, DescribeTheirParameters) {
  // A null sink is enough, since the test only reads descriptions and validates.
  const Kind send = SendKeysKind(nullptr);
  EXPECT_EQ(send.id, "send_keys");
  ASSERT_EQ(send.params.size(), 1u);
  EXPECT_EQ(send.params[0].name, "keys");
  EXPECT_EQ(send.params[0].type, "string");
  // The editor's default is a combination the action takes.
  ASSERT_TRUE(send.params[0].default_value.has_value());
  EXPECT_TRUE(send.make()->Validate({{"keys", *send.params[0].default_value}}).ok());

  const Kind media = MediaKeyKind(nullptr);
  EXPECT_EQ(media.id, "media_key");
  ASSERT_EQ(media.params.size(), 1u);
  EXPECT_EQ(media.params[0].options, (std::vector<std::string>{"play_pause", "next", "previous", "stop"}));
  // The options offered and the names accepted must stay in step; an option added to one side
  // alone fails here or in the list comparison above.
  for (const std::string& option : media.params[0].options) {
    EXPECT_TRUE(media.make()->Validate({{"key", option}}).ok()) << option;
  }
}

}  // namespace
}  // namespace vantrel::action
