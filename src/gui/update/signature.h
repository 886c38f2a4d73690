// Ed25519 signatures of update files, through libgcrypt, and the Base64 form in which keys and
// signatures travel (manifest, build settings, key files). Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vantrel::gui::update {

// Standard Base64 with padding. Decode errors: "base64: bad input".
std::string Base64Encode(std::string_view bytes);
base::Result<std::string> Base64Decode(std::string_view text);

// A file is signed by signing its SHA-512 digest with Ed25519, so files of any size sign and verify in
// one pass over their bytes.
std::string FileDigest(std::string_view data);

// Checks that `signature_b64` (64 bytes) is the signature of the file `data` under `public_key_b64`
// (32 bytes). Errors: "public key: …", "signature: …", "signature does not match".
base::Status Verify(std::string_view data, std::string_view signature_b64, std::string_view public_key_b64);

// Plain Ed25519 over a short message (at most a few KiB): the primitive under Verify and Sign.
base::Status VerifyMessage(std::string_view message, std::string_view signature_b64,
                           std::string_view public_key_b64);
base::Result<std::string> SignMessage(std::string_view message, std::string_view private_b64);

// For the release tool and tests: a new key pair (Base64 of the 32-byte seed and of the 32-byte
// public key), and the Base64 signature of the file `data` with a seed.
struct KeyPair {
  std::string private_b64;
  std::string public_b64;
};
base::Result<KeyPair> GenerateKey();
base::Result<std::string> Sign(std::string_view data, std::string_view private_b64);
// The public key that belongs to a private seed.
base::Result<std::string> PublicKeyOf(std::string_view private_b64);

}  // namespace vantrel::gui::update
