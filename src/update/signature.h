// Ed25519 signatures and SHA-512 digests through libgcrypt, and the Base64 form in which keys and
// signatures travel (manifest, build settings, key files). What a release signs is release.h's concern.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vantrel::update {

// Standard Base64 with padding. Decode errors: "base64: bad input".
std::string Base64Encode(std::string_view bytes);
base::Result<std::string> Base64Decode(std::string_view text);

// The SHA-512 digest of `data` in lower-case hex (128 digits).
std::string Sha512Hex(std::string_view data);

// Plain Ed25519 over a short message (at most a few KiB). VerifyMessage checks that `signature_b64`
// (64 bytes) signs `message` under `public_key_b64` (32 bytes). Errors: "public key: …",
// "signature: …", "signature does not match".
base::Status VerifyMessage(std::string_view message, std::string_view signature_b64,
                           std::string_view public_key_b64);
base::Result<std::string> SignMessage(std::string_view message, std::string_view private_b64);

// For the release tool and tests: a new key pair (Base64 of the 32-byte seed and of the 32-byte
// public key).
struct KeyPair {
  std::string private_b64;
  std::string public_b64;
};
base::Result<KeyPair> GenerateKey();
// The public key that belongs to a private seed.
base::Result<std::string> PublicKeyOf(std::string_view private_b64);

}  // namespace vantrel::update
