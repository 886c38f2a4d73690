#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/update/feed_settings.h"
#include "gui/update/manifest.h"
#include "gui/update/signature.h"

namespace vantrel::gui::update {
namespace {

std::string Hex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

TEST(UpdateVersion, Comparison) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  };
  const Case cases[] = {
      {"0.1.0", "0.2.0", -1},
      {"0.10.0", "0.9.9", 1},
      {"v1.2", "1.2.0", 0},
      {"1.2.3", "1.2.3-rc1", 1},
      {"1.0.0-a", "1.0.0-b", -1},
      {"2", "1.99.99", 1},
      {"0.1.0", "0.1.0", 0},
      // Pre-releases: numeric identifiers as numbers, before alphanumeric ones; a prefix sorts first.
      {"1.0.0-rc.10", "1.0.0-rc.9", 1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-2", "1.0.0-10", -1},
      {"1.0.0-rc.1", "1.0.0-rc.01", 0},
      {"1.0.0-rc.99999999999999999999", "1.0.0-rc.100000000000000000000", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta", "1.0.0-alpha.beta", 1},
      {"1.0.0-rc.1", "1.0.0", -1},
      {"1.0.0-rc-2.a", "1.0.0-rc-2.b", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    auto got = CompareVersions(c.a, c.b);
    ASSERT_TRUE(got.ok()) << got.error().message();
    EXPECT_EQ(*got, c.want);
  }
  for (const char* bad : {"", "1..2", "x1.0", "1.0-", "1.-1", "99999999999999999999999", "1.0-rc..1",
                          "1.0-rc.", "1.0-rc_1", "1.0-rc.1\nsize: 2"}) {
    EXPECT_FALSE(CompareVersions(bad, "1.0").ok()) << bad;
  }
}

TEST(UpdateManifest, ParsesAndRefuses) {
  Manifest m{"0.2.0", "https://example.test/Vantrel.exe", 1234, "c2ln", "修复"};
  auto back = ParseManifest(FormatManifest(m));
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(back->version, "0.2.0");
  EXPECT_EQ(back->size, 1234);
  EXPECT_EQ(back->notes, "修复");

  struct Case {
    const char* text;
    const char* err;
  };
  const Case cases[] = {
      {"not json", "manifest: not a JSON object"},
      {"[]", "manifest: not a JSON object"},
      {R"({"url":"https://a/b","size":1,"signature":"x"})", "manifest: missing or bad \"version\""},
      {R"({"version":"abc","url":"https://a/b","size":1,"signature":"x"})",
       "manifest: version \"abc\": not a release version"},
      {R"({"version":"1.0","url":"file:///c:/x.exe","size":1,"signature":"x"})",
       "manifest: url must be https or http: \"file:///c:/x.exe\""},
      {R"({"version":"1.0","url":"https://a/b","size":"1","signature":"x"})",
       "manifest: missing or bad \"size\""},
      {R"({"version":"1.0","url":"https://a/b","size":0,"signature":"x"})", "manifest: size out of range"},
      {R"({"version":"1.0","url":"https://a/b","size":1})", "manifest: missing or bad \"signature\""},
  };
  for (const Case& c : cases) {
    auto got = ParseManifest(c.text);
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.error().message(), c.err);
  }
}

TEST(UpdateSignature, Base64RoundTripAndRejects) {
  for (const std::string& s : std::vector<std::string>{"", "f", "fo", "foo", "foob", "fooba", "foobar",
                                                       std::string("\0\xff\x10", 3)}) {
    auto back = Base64Decode(Base64Encode(s));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, s);
  }
  EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
  for (const char* bad : {"Zm9", "Zm9v!mFy", "Z===", "Zm=v", "=m9v"}) {
    EXPECT_FALSE(Base64Decode(bad).ok()) << bad;
  }
}

// The first test vector of RFC 8032: the same bytes natively and in the Windows build.
TEST(UpdateSignature, KnownVector) {
  const std::string seed =
      Base64Encode(Hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"));
  const std::string pub =
      Base64Encode(Hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
  const std::string sig =
      Base64Encode(Hex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e3"
                       "9701cf9b46bd25bf5f0"
                       "595bbe24655141438e7a100b"));
  EXPECT_EQ(pub.size(), 44u);
  auto derived = PublicKeyOf(seed);
  ASSERT_TRUE(derived.ok()) << derived.error().message();
  EXPECT_EQ(*derived, pub);
  auto signed_empty = SignMessage("", seed);
  ASSERT_TRUE(signed_empty.ok()) << signed_empty.error().message();
  EXPECT_EQ(*signed_empty, sig);
  EXPECT_TRUE(VerifyMessage("", sig, pub).ok());
}

TEST(UpdateSignature, RefusesWhatIsNotSignedByTheKey) {
  auto key = GenerateKey();
  ASSERT_TRUE(key.ok()) << key.error().message();
  auto other = GenerateKey();
  ASSERT_TRUE(other.ok());
  const std::string file(3 << 20, 'x');  // the size of a release
  auto sig = Sign(file, key->private_b64);
  ASSERT_TRUE(sig.ok());
  EXPECT_TRUE(Verify(file, *sig, key->public_b64).ok());

  std::string tampered = file;
  tampered[5000] = 'y';
  EXPECT_EQ(Verify(tampered, *sig, key->public_b64).error().message(), "signature does not match");
  EXPECT_EQ(Verify(file.substr(0, file.size() - 1), *sig, key->public_b64).error().message(),
            "signature does not match");
  EXPECT_EQ(Verify(file, *sig, other->public_b64).error().message(), "signature does not match");
  EXPECT_EQ(Verify(file, "", key->public_b64).error().message(), "signature: want 64 bytes, have 0");
  EXPECT_EQ(Verify(file, *sig, "short").error().message(), "public key: base64: bad input");
}

TEST(UpdateSignature, BuiltInKeyIsAKey) {
  auto raw = Base64Decode(kPublicKey);
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(raw->size(), 32u);
  EXPECT_EQ(VerifyMessage("x", Base64Encode(std::string(64, '\0')), kPublicKey).error().message(),
            "signature does not match");
}

}  // namespace
}  // namespace vantrel::gui::update
