#include "gui/autostart.h"

#include <gtest/gtest.h>

#include "base/fs.h"
#include "gui/app.h"

namespace vantrel::gui {
namespace {

class AutoStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.SetName("Vantrel");
    exe_ = *base::ExecutablePath();
  }
  const std::shared_ptr<MemoryRunKey> key_ = std::make_shared<MemoryRunKey>();
  Application app_{key_};
  std::string exe_;
};

TEST_F(AutoStartTest, SwitchWritesTheQuotedPathAndMarkerAndRemovesItAgain) {
  EXPECT_FALSE(app_.OpenAtLogin());
  ASSERT_TRUE(app_.SetOpenAtLogin(true).ok());
  EXPECT_EQ(key_->Values(),
            (std::map<std::string, std::string>{{"Vantrel", "\"" + exe_ + "\" --opened-at-login"}}));
  EXPECT_TRUE(app_.OpenAtLogin());
  ASSERT_TRUE(app_.SetOpenAtLogin(true).ok());  // idempotent
  ASSERT_TRUE(app_.SetOpenAtLogin(false).ok());
  EXPECT_TRUE(key_->Values().empty());
  EXPECT_FALSE(app_.OpenAtLogin());
  ASSERT_TRUE(app_.SetOpenAtLogin(false).ok());  // nothing to delete is fine

  app_.SetIdentifier("com.example.vantrel");
  ASSERT_TRUE(app_.SetOpenAtLogin(true).ok());
  EXPECT_EQ(key_->Values().count("com.example.vantrel"), 1u);
}

TEST_F(AutoStartTest, OnlyAnEntryForThisExecutableCountsAsOn) {
  struct Case {
    std::string data;
    bool on;
  };
  std::string upper = exe_;
  for (char& c : upper) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  const Case cases[] = {
      {"\"" + exe_ + "\" --opened-at-login", true},
      {"\"" + upper + "\" --opened-at-login", true},  // paths compare without case
      {"  \"" + exe_ + "\"   --opened-at-login ", true},
      {"\"" + exe_ + "\"", false},                          // a legacy entry without the marker
      {"\"/elsewhere/Vantrel\" --opened-at-login", false},  // another copy of the program
      {exe_ + " --opened-at-login", false},
      {"", false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(key_->Set("Vantrel", c.data).ok());
    EXPECT_EQ(app_.OpenAtLogin(), c.on) << c.data;
  }
  EXPECT_TRUE(HasOpenedAtLoginMarker("\"C:\\x\\Vantrel.exe\" --opened-at-login"));
  EXPECT_FALSE(HasOpenedAtLoginMarker("\"C:\\x\\Vantrel.exe\""));
}

TEST_F(AutoStartTest, RegistryFailuresAreErrors) {
  key_->SetFailure(base::Error("access denied"));
  base::Status st = app_.SetOpenAtLogin(true);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "open at login: access denied");
  EXPECT_FALSE(app_.SetOpenAtLogin(false).ok());
  EXPECT_FALSE(app_.OpenAtLogin());
}

TEST(HandOverTest, MessageRoundTripsAndMalformedOnesAreRefused) {
  const SecondInstance si{{"hello", "with space", "", "中文"}, "C:\\Users\\me"};
  const std::string bytes = EncodeHandOver(si);
  EXPECT_EQ(DecodeHandOver(bytes), si);
  EXPECT_EQ(DecodeHandOver(EncodeHandOver({})), SecondInstance{});
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(DecodeHandOver(bytes.substr(0, n)).has_value()) << n;  // every truncation
  }
  EXPECT_FALSE(DecodeHandOver(bytes + "x").has_value());
  std::string wrong = bytes;
  wrong[0] = 'X';
  EXPECT_FALSE(DecodeHandOver(wrong).has_value());
  // A count far beyond the bytes that follow.
  EXPECT_FALSE(DecodeHandOver(std::string("VTH1\xff\xff\xff\x7f", 8)).has_value());
  // A length that would run past the end.
  EXPECT_FALSE(DecodeHandOver(std::string("VTH1\x01\0\0\0\xff\xff\xff\xff", 12)).has_value());
}

TEST(HandOverTest, KeysAvoidCharactersSystemNamesRefuse) {
  EXPECT_EQ(SingleInstanceKey("Vantrel", ""), "Vantrel");
  EXPECT_EQ(SingleInstanceKey("Vantrel", "com.example.v"), "com.example.v");
  EXPECT_EQ(SingleInstanceKey("a\\b\nc", ""), "a_b_c");
  const std::string long_cjk(200, 'x');
  EXPECT_EQ(SingleInstanceKey(long_cjk, "").size(), 120u);
  std::string cut = SingleInstanceKey(std::string(119, 'a') + "中", "");
  EXPECT_EQ(cut.size(), 119u);  // not split inside the three-byte character
}

}  // namespace
}  // namespace vantrel::gui
