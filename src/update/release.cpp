/*
 * Binds a release file to its manifest through one signed text. SignRelease measures and hashes
 * the file and signs the statement; VerifyManifest rebuilds the same statement from the manifest's
 * fields and checks the signature. That says nothing about the file, so VerifyReleaseFile also
 * compares size, digest and the version inside the file, and VerifyUpdate adds that the version
 * must be newer than the running one.
 */
#include "update/release.h"

#include "base/text.h"
#include "update/signature.h"
#include "update/version_resource.h"

namespace vantrel::update {
namespace {

// The file's version resource must name the same release as the manifest ("v1.2" and "1.2.0" do).
base::Status SameVersion(std::string_view file, std::string_view version) {
  VT_ASSIGN_OR_RETURN(const std::string own, ProductVersionOf(file));
  auto cmp = CompareVersions(own, version);
  // A version that can't be compared counts as a mismatch; testing ok() first keeps the empty
  // result from being read.
  if (!cmp.ok() || *cmp != 0) {
    return base::Error(base::Format("the file's version is %q, the manifest's %q", {own, version}));
  }
  return {};
}

}  // namespace

// Signer and verifier must build this text byte for byte alike, so any change to it invalidates
// existing signatures. The version goes in as spelled: a signature for "1.2" doesn't hold for
// "1.2.0", though the two compare equal.
std::string ReleaseStatement(std::string_view version, std::int64_t size, std::string_view sha512) {
  return "Vantrel update\nversion: " + std::string(version) + "\nsize: " + std::to_string(size) +
         "\nsha512: " + std::string(sha512) + "\n";
}

// m.version must be set beforehand. A wrong version leaves `m` untouched, while a failure to sign
// leaves the new size and digest beside the old signature.
base::Status SignRelease(Manifest& m, std::string_view file, std::string_view private_b64) {
  if (base::Status s = SameVersion(file, m.version); !s.ok()) {
    return base::Error::Wrap("sign", s.error());
  }
  m.size = static_cast<std::int64_t>(file.size());
  m.sha512 = Sha512Hex(file);
  auto sig = SignMessage(ReleaseStatement(m.version, m.size, m.sha512), private_b64);
  if (!sig.ok()) {
    return base::Error::Wrap("sign", sig.error());
  }
  m.signature = std::move(*sig);
  return {};
}

base::Status VerifyManifest(const Manifest& m, std::string_view public_key) {
  if (base::Status v = VerifyMessage(ReleaseStatement(m.version, m.size, m.sha512), m.signature, public_key);
      !v.ok()) {
    return base::Error::Wrap("manifest signature", v.error());
  }
  return {};
}

base::Status VerifyReleaseFile(std::string_view file, const Manifest& m, std::string_view public_key) {
  const auto size = static_cast<std::int64_t>(file.size());
  if (size != m.size) {
    return base::Error("size " + std::to_string(size) + ", want " + std::to_string(m.size), &kRefused);
  }
  // A plain text comparison is enough because Sha512Hex writes lower case and ParseManifest
  // accepts nothing else.
  if (Sha512Hex(file) != m.sha512) {
    return base::Error("sha512 differs from the manifest's", &kRefused);
  }
  // The signature covers the manifest's numbers, which the two checks above have tied to these
  // bytes. The error is built anew to give it the kind kRefused with its text unchanged.
  if (base::Status v = VerifyManifest(m, public_key); !v.ok()) {
    return base::Error(v.error().message(), &kRefused);
  }
  if (base::Status v = SameVersion(file, m.version); !v.ok()) {
    return base::Error(v.error().message(), &kRefused);
  }
  return {};
}

base::Status VerifyUpdate(std::string_view file, const Manifest& m, std::string_view public_key,
                          std::string_view running_version) {
  if (base::Status v = VerifyReleaseFile(file, m, public_key); !v.ok()) {
    return base::Error::WrapAs(kRefused, "verify", v.error());
  }
  // The file's own version, which VerifyReleaseFile found equal to the manifest's.
  VT_ASSIGN_OR_RETURN(const std::string own, ProductVersionOf(file));
  auto cmp = CompareVersions(own, running_version);
  if (!cmp.ok()) {
    return base::Error::Wrap("verify", cmp.error());
  }
  // An equal version is refused as well as an older one. With 0.2.0 running, 0.2.0-rc.1 gives -1
  // and 0.2.0 gives 0, both refused; 0.2.1 gives 1 and passes.
  if (*cmp <= 0) {
    return base::Error(
        base::Format("verify: version %q is not newer than the running %q", {own, running_version}),
        &kRefused);
  }
  return {};
}

}  // namespace vantrel::update
