/*
 * Checks the pure parts of the updater from the bottom up: version order, the manifest's text
 * form, the version resource of a program image, Base64 and Ed25519, and last the release rules
 * that join them. Inputs are built in memory, so neither the fake server nor the disk takes part.
 * Most tests are tables of cases that compare exact error texts, which makes the wording and the
 * order of the checks part of what is tested. The tests share no state, and the release cases each
 * start from a fresh copy of one correctly signed manifest and file.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "update/feed_settings.h"
#include "update/manifest.h"
#include "update/release.h"
#include "update/signature.h"
#include "update/tests/program_image.h"
#include "update/version_resource.h"

namespace vantrel::update {
namespace {

// Turns each pair of hex digits into one raw byte, so "9d61" gives 0x9D 0x61. An odd last digit is
// dropped, and std::stoi throws when a pair does not start with a hex digit, so this suits
// literals only.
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
  // The result is compared with -1, 0 or 1 exactly, so a comparison that returned some other
  // negative or positive number would fail. A leading "v" is ignored and absent parts count as
  // zero, hence "v1.2" equals "1.2.0". The 20 and 21 digit identifiers do not fit in 64 bits: the
  // numeric order of pre-releases has to hold without converting them to an integer.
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
  // Unlike a long pre-release identifier, a main number too large to hold is an error. The last
  // entry is a good version followed by a line break and more text, so parsing must reach the end
  // of the string and not stop at the first valid part.
  for (const char* bad : {"", "1..2", "x1.0", "1.0-", "1.-1", "99999999999999999999999", "1.0-rc..1",
                          "1.0-rc.", "1.0-rc_1", "1.0-rc.1\nsize: 2"}) {
    EXPECT_FALSE(CompareVersions(bad, "1.0").ok()) << bad;
  }
}

TEST(UpdateManifest, ParsesAndRefuses) {
  const std::string sha = Sha512Hex("x");
  // "c2ln" decodes to three bytes, far short of a signature, and still parses: ParseManifest
  // leaves the signature's length and truth to verification.
  Manifest m{"0.2.0", "https://example.test/Vantrel.exe", 1234, sha, "c2ln", "修复"};
  auto back = ParseManifest(FormatManifest(m));
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(back->version, "0.2.0");
  EXPECT_EQ(back->size, 1234);
  EXPECT_EQ(back->sha512, sha);
  EXPECT_EQ(back->notes, "修复");

  // Every case but the first two is a good manifest with one member changed (removed when null).
  auto with = [&](const char* key, const nlohmann::json& value) {
    // Parsed anew on each call, so that a case carries its own change and none from the cases
    // before it.
    nlohmann::json j = nlohmann::json::parse(FormatManifest(m));
    if (value.is_null()) {
      j.erase(key);
    } else {
      j[key] = value;
    }
    return j.dump();
  };
  struct Case {
    std::string text;
    const char* err;
  };
  // A digest is 128 lower-case hex digits. The last two cases break one half of that rule each:
  // 126 digits of the right kind, then 128 digits in upper case.
  const Case cases[] = {
      {"not json", "manifest: not a JSON object"},
      {"[]", "manifest: not a JSON object"},
      {with("version", nullptr), "manifest: missing or bad \"version\""},
      {with("version", "abc"), "manifest: version \"abc\": not a release version"},
      {with("url", "file:///c:/x.exe"), "manifest: url must be https or http: \"file:///c:/x.exe\""},
      {with("size", "1"), "manifest: missing or bad \"size\""},
      {with("size", 0), "manifest: size out of range"},
      {with("signature", nullptr), "manifest: missing or bad \"signature\""},
      {with("sha512", nullptr), "manifest: missing or bad \"sha512\""},
      {with("sha512", sha.substr(2)), "manifest: missing or bad \"sha512\""},
      {with("sha512", std::string(128, 'A')), "manifest: missing or bad \"sha512\""},
  };
  for (const Case& c : cases) {
    auto got = ParseManifest(c.text);
    // Stops here when a bad manifest is accepted, since the next line needs a result that holds an
    // error.
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.error().message(), c.err);
  }
}

TEST(UpdateVersionResource, ReadsTheProductVersion) {
  using testing::ProgramImage;
  using testing::VersionInfo;
  using Translation = std::pair<std::uint32_t, std::uint32_t>;
  struct Case {
    const char* name;
    std::string image;
    const char* want;  // the version, or the error
  };
  // A table's name is language and code page in hex: Translation{0x804, 1200} means "080404b0", as
  // 1200 is 0x04B0. It must find the table spelled "080404B0", so case does not count. Without a
  // translation the table "040904b0" is taken even when it stands second, and a lone table of
  // another language is not used in its place.
  const Case cases[] = {
      {"64-bit program", testing::ProgramWithVersion("0.3.0", 4096), "0.3.0"},
      {"32-bit program",
       ProgramImage(VersionInfo({{"040904b0", {{"ProductVersion", "1.0.0-rc.2"}}}}, Translation{0x409, 1200}),
                    0, true),
       "1.0.0-rc.2"},
      // The table that the first translation names, as Windows' version API finds it.
      {"translated table first",
       ProgramImage(
           VersionInfo({{"040904b0", {{"ProductVersion", "1.0"}}}, {"080404B0", {{"ProductVersion", "2.0"}}}},
                       Translation{0x804, 1200})),
       "2.0"},
      {"US English table without translation",
       ProgramImage(
           VersionInfo({{"080404b0", {{"ProductVersion", "2.0"}}}, {"040904b0", {{"ProductVersion", "1.0"}}}},
                       std::nullopt)),
       "1.0"},
      {"no table that the program would read",
       ProgramImage(VersionInfo({{"080404b0", {{"ProductVersion", "2.0"}}}}, std::nullopt)),
       "version resource: no ProductVersion"},
      {"file version only", ProgramImage(VersionInfo({{"040904b0", {{"FileVersion", "1.0"}}}}, std::nullopt)),
       "version resource: no ProductVersion"},
      {"no resources", ProgramImage(""), "version resource: none"},
      {"not a program", std::string(4096, 'n'), "version resource: not a Windows program"},
      {"DOS program only", "MZ" + std::string(100, '\0'), "version resource: not a Windows program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ProductVersionOf(c.image);
    EXPECT_EQ(got.ok() ? *got : got.error().message(), c.want);
  }

  // Cut short anywhere, or with any byte of its headers and resources changed, an image is read
  // without a step outside its bytes (the sanitizers watch); cut short it never gives another version.
  const std::string image = testing::ProgramWithVersion("0.3.0");
  // With no size given the image is just 512 bytes of headers and a 512-byte section, small enough
  // to try each length. A cut within the zero padding at the end loses no version data, so the
  // right version is accepted as well as an error.
  for (size_t n = 0; n < image.size(); ++n) {
    auto got = ProductVersionOf(std::string_view(image).substr(0, n));
    EXPECT_TRUE(!got.ok() || *got == "0.3.0") << n;
  }
  for (size_t i = 0; i < image.size(); ++i) {
    // Flips the lowest bit, the highest bit or all bits of a byte, which moves lengths and offsets
    // by a little or by a lot. A changed image may well give another version, so the result is not
    // checked.
    for (const char flip : {'\x01', '\x80', '\xff'}) {
      std::string bad = image;
      bad[i] = static_cast<char>(bad[i] ^ flip);
      (void)ProductVersionOf(bad);
    }
  }
}

TEST(UpdateSignature, Base64RoundTripAndRejects) {
  // Lengths 0 to 6 meet no padding, one "=" and two. The last string is given its length because
  // its first byte is NUL, which would otherwise end it.
  for (const std::string& s : std::vector<std::string>{"", "f", "fo", "foo", "foob", "fooba", "foobar",
                                                       std::string("\0\xff\x10", 3)}) {
    auto back = Base64Decode(Base64Encode(s));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, s);
  }
  EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
  // In turn: a length that is no multiple of four, a character outside the alphabet, a single
  // digit that cannot fill a byte, padding with data after it, and padding at the start.
  for (const char* bad : {"Zm9", "Zm9v!mFy", "Z===", "Zm=v", "=m9v"}) {
    EXPECT_FALSE(Base64Decode(bad).ok()) << bad;
  }
}

// The first test vector of RFC 8032: the same bytes natively and in the Windows build.
TEST(UpdateSignature, KnownVector) {
  // The private key is passed as the Base64 of its 32-byte seed, from which PublicKeyOf derives
  // the public half.
  const std::string seed =
      Base64Encode(Hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"));
  const std::string pub =
      Base64Encode(Hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
  // The pieces are joined before Hex sees them, and must be: the second has 19 digits, so bytes
  // run across the breaks.
  const std::string sig =
      Base64Encode(Hex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e3"
                       "9701cf9b46bd25bf5f0"
                       "595bbe24655141438e7a100b"));
  EXPECT_EQ(pub.size(), 44u);
  auto derived = PublicKeyOf(seed);
  ASSERT_TRUE(derived.ok()) << derived.error().message();
  EXPECT_EQ(*derived, pub);
  // Ed25519 signatures are deterministic, so the same seed and message must give exactly these
  // bytes.
  auto signed_empty = SignMessage("", seed);
  ASSERT_TRUE(signed_empty.ok()) << signed_empty.error().message();
  EXPECT_EQ(*signed_empty, sig);
  EXPECT_TRUE(VerifyMessage("", sig, pub).ok());
}

// The signed statement binds version, size and digest: changing any of them, signing with another key
// or signing the digest alone does not verify; the file must be the one described and name the same
// version in its own version resource, and an update must be newer than the running program.
TEST(UpdateRelease, SignatureCoversWhatTheManifestClaims) {
  auto key = GenerateKey();
  ASSERT_TRUE(key.ok()) << key.error().message();
  auto other = GenerateKey();
  ASSERT_TRUE(other.ok());
  const std::string file = testing::ProgramWithVersion("1.2.3", 3 << 20);  // the size of a release
  // Only version and address are set by hand; SignRelease fills in size, digest and signature from
  // the file.
  Manifest m{"1.2.3", "https://example.test/Vantrel.exe"};
  ASSERT_TRUE(SignRelease(m, file, key->private_b64).ok());
  EXPECT_EQ(m.size, static_cast<std::int64_t>(file.size()));
  EXPECT_EQ(m.sha512, Sha512Hex(file));
  EXPECT_TRUE(VerifyManifest(m, key->public_b64).ok());
  EXPECT_TRUE(VerifyReleaseFile(file, m, key->public_b64).ok());
  EXPECT_TRUE(VerifyUpdate(file, m, key->public_b64, "1.2.2").ok());

  struct Case {
    const char* name;
    std::function<void(Manifest&, std::string&)> change;
    const char* err;  // of VerifyUpdate, against running version 1.2.2
  };
  // The expected errors fix the order of the checks. Size and digest come before the signature: a
  // changed size also spoils the signature, yet the size is reported. The file's own version comes
  // last: with the manifest raised to 1.2.4 the file's 1.2.3 disagrees too, but the signature is
  // what fails.
  const Case cases[] = {
      {"version", [](Manifest& x, std::string&) { x.version = "1.2.4"; },
       "verify: manifest signature: signature does not match"},
      {"size", [](Manifest& x, std::string&) { x.size -= 1; }, "verify: size 3145728, want 3145727"},
      {"digest", [](Manifest& x, std::string&) { x.sha512 = Sha512Hex("other"); },
       "verify: sha512 differs from the manifest's"},
      {"file", [](Manifest&, std::string& f) { f[5000] ^= 1; }, "verify: sha512 differs from the manifest's"},
      {"key",
       [&](Manifest& x, std::string&) {
         x.signature = *SignMessage(ReleaseStatement(x.version, x.size, x.sha512), other->private_b64);
       },
       "verify: manifest signature: signature does not match"},
      {"empty signature", [](Manifest& x, std::string&) { x.signature = ""; },
       "verify: manifest signature: signature: want 64 bytes, have 0"},
      {"file of another version under this one's statement",
       [&](Manifest& x, std::string& f) {
         // The replacement has the same length, and digest and signature are renewed with the
         // right key, so only the version resource can give it away.
         f = testing::ProgramWithVersion("1.2.0", 3 << 20);
         x.sha512 = Sha512Hex(f);
         x.signature = *SignMessage(ReleaseStatement(x.version, x.size, x.sha512), key->private_b64);
       },
       "verify: the file's version is \"1.2.0\", the manifest's \"1.2.3\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Manifest changed = m;
    std::string f = file;
    c.change(changed, f);
    const base::Status st = VerifyUpdate(f, changed, key->public_b64, "1.2.2");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), c.err);
    EXPECT_TRUE(st.error().Is(kRefused));
  }
  // Manifest and file are intact here; the running version alone decides. Equal is refused like
  // older, and "v2" counts as 2.0.0.
  for (const char* running : {"1.2.3", "1.2.4", "v2"}) {
    const base::Status st = VerifyUpdate(file, m, key->public_b64, running);
    ASSERT_FALSE(st.ok()) << running;
    EXPECT_TRUE(st.error().Is(kRefused));
  }
  EXPECT_EQ(VerifyUpdate(file, m, key->public_b64, "1.2.3").error().message(),
            "verify: version \"1.2.3\" is not newer than the running \"1.2.3\"");

  // The release tool signs only what names the version it is signed as.
  Manifest wrong{"1.2.4", "https://example.test/Vantrel.exe"};
  EXPECT_EQ(SignRelease(wrong, file, key->private_b64).error().message(),
            "sign: the file's version is \"1.2.3\", the manifest's \"1.2.4\"");
  EXPECT_EQ(SignRelease(wrong, "not a program", key->private_b64).error().message(),
            "sign: version resource: not a Windows program");
}

TEST(UpdateSignature, BuiltInKeyIsAKey) {
  auto raw = Base64Decode(kPublicKey);
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(raw->size(), 32u);
  // The signature has the required 64 bytes, so the failure is a mismatch and not a complaint
  // about length, which shows that the built-in key was usable for the comparison.
  EXPECT_EQ(VerifyMessage("x", Base64Encode(std::string(64, '\0')), kPublicKey).error().message(),
            "signature does not match");
}

}  // namespace
}  // namespace vantrel::update
