/*
 * Wraps libgcrypt's Ed25519 and SHA-512 so that callers handle only Base64, hex and Status values.
 * Keys and signatures are decoded, checked for length and built into the library's S-expressions;
 * results are read back out by token name and encoded again. Each public function that uses the
 * library calls InitCrypto first, and Sexp owners free the expressions on every return path. The
 * Base64 functions need neither.
 */
#include "update/signature.h"

#include <gcrypt.h>

#include <array>
#include <memory>
#include <mutex>

namespace vantrel::update {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Threads that arrive during the first call wait in call_once until the library is ready. The
// order inside matters: libgcrypt wants the version check first and its options set before
// initialisation is declared finished.
void InitCrypto() {
  static std::once_flag once;
  std::call_once(once, [] {
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

// gcry_sexp_t is a pointer to gcry_sexp, so a unique_ptr with this deleter can own what the
// library hands out.
struct SexpDeleter {
  void operator()(gcry_sexp* s) const { gcry_sexp_release(s); }
};
using Sexp = std::unique_ptr<gcry_sexp, SexpDeleter>;

base::Error CryptoError(std::string_view step, gcry_error_t err) {
  return base::Error(std::string(step) + ": " + gcry_strerror(err));
}

// The bytes of the first data element after `token` in `s` (for "q", "d", "r", "s").
base::Result<std::string> TokenBytes(gcry_sexp_t s, const char* token) {
  // The search returns a new expression that has to be released, hence the owner.
  Sexp found(gcry_sexp_find_token(s, token, 0));
  if (!found) {
    return base::Error(std::string("no ") + token + " in key");
  }
  size_t len = 0;
  // Element 0 is the token itself and element 1 its value. The pointer leads into `found` and has
  // no terminating zero, so the bytes are copied by length before `found` goes.
  const char* data = gcry_sexp_nth_data(found.get(), 1, &len);
  if (data == nullptr) {
    return base::Error(std::string("empty ") + token);
  }
  return std::string(data, len);
}

base::Result<std::string> Decode32(std::string_view b64, const char* what) {
  auto raw = Base64Decode(b64);
  if (!raw.ok()) {
    return base::Error::Wrap(what, raw.error());
  }
  // Callers pass a fixed length of 32 to gcry_sexp_build, which would read past the end of a
  // shorter string.
  if (raw->size() != 32) {
    return base::Error(std::string(what) + ": want 32 bytes, have " + std::to_string(raw->size()));
  }
  return raw;
}

// Messages are short (a release statement): the library's S-expressions hold at most 64 KiB per element.
base::Result<Sexp> DataSexp(std::string_view data) {
  gcry_sexp_t out = nullptr;
  // Signing and verifying both come through here, so their flags and hash always agree. The value
  // is the message itself; Ed25519 does the hashing. %b takes an int length and then the pointer.
  if (gcry_error_t e = gcry_sexp_build(&out, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                                       static_cast<int>(data.size()), data.data());
      e != 0) {
    return CryptoError("data", e);
  }
  return Sexp(out);
}

}  // namespace

// Three bytes become four characters, a short last group being filled with "=". The single byte
// 0x4D gives n = 0x4D0000, the indices 19 and 16, and so "TQ==".
std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Without the cast to unsigned, a byte above 0x7F could be sign-extended and overwrite the
    // bits of its neighbours.
    std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) {
      n |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    }
    if (i + 2 < bytes.size()) {
      n |= static_cast<std::uint8_t>(bytes[i + 2]);
    }
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

base::Result<std::string> Base64Decode(std::string_view text) {
  std::array<int, 256> value{};
  // -1 marks what is outside the alphabet. "=" is among it, so padding in a wrong place fails like
  // any other bad character.
  value.fill(-1);
  for (int i = 0; i < 64; ++i) {
    value[static_cast<unsigned char>(kAlphabet[i])] = i;
  }
  // Line breaks are not skipped: a 44-character key with a newline after it has 45 characters and
  // fails here. Empty text passes and decodes to nothing.
  if (text.size() % 4 != 0) {
    return base::Error("base64: bad input");
  }
  std::string out;
  for (size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + static_cast<size_t>(k)];
      // Padding only at the very end, at most two characters.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      // The test of pad refuses a character after padding, as in "TQ=A".
      if (pad > 0 || (v[k] = value[static_cast<unsigned char>(c)]) < 0) {
        return base::Error("base64: bad input");
      }
    }
    // "TQ==" gives 19, 16, 0, 0 and n = 0x4D0000; with pad at 2 only the top byte 0x4D is written.
    const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out += static_cast<char>((n >> 16) & 0xFF);
    if (pad < 2) {
      out += static_cast<char>((n >> 8) & 0xFF);
    }
    if (pad < 1) {
      out += static_cast<char>(n & 0xFF);
    }
  }
  return out;
}

std::string Sha512Hex(std::string_view data) {
  InitCrypto();
  unsigned char digest[64];
  gcry_md_hash_buffer(GCRY_MD_SHA512, digest, data.data(), data.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(128);
  for (const unsigned char b : digest) {
    // The high half of the byte goes first, and small values keep their zero: 0x0F becomes "0f".
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

base::Status VerifyMessage(std::string_view message, std::string_view signature_b64,
                           std::string_view public_key_b64) {
  InitCrypto();
  VT_ASSIGN_OR_RETURN(const std::string pub, Decode32(public_key_b64, "public key"));
  auto sig = Base64Decode(signature_b64);
  if (!sig.ok()) {
    return base::Error::Wrap("signature", sig.error());
  }
  // The two halves are read below by fixed offsets, so the length must be settled first.
  if (sig->size() != 64) {
    return base::Error("signature: want 64 bytes, have " + std::to_string(sig->size()));
  }
  gcry_sexp_t key = nullptr, sv = nullptr;
  if (gcry_error_t e = gcry_sexp_build(
          &key, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))", 32, pub.data());
      e != 0) {
    return CryptoError("public key", e);
  }
  // Ownership is taken at once, so that the returns further down release the key.
  Sexp key_holder(key);
  // The signature is r followed by s, 32 bytes each, the order in which SignMessage joins them.
  if (gcry_error_t e = gcry_sexp_build(&sv, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, sig->data(), 32,
                                       sig->data() + 32);
      e != 0) {
    return CryptoError("signature", e);
  }
  Sexp sig_holder(sv);
  VT_ASSIGN_OR_RETURN(Sexp d, DataSexp(message));
  // Any non-zero result refuses, whether the signature is wrong or the library failed.
  if (gcry_pk_verify(sig_holder.get(), d.get(), key_holder.get()) != 0) {
    return base::Error("signature does not match");
  }
  return {};
}

base::Result<KeyPair> GenerateKey() {
  InitCrypto();
  gcry_sexp_t params = nullptr, key = nullptr;
  if (gcry_error_t e = gcry_sexp_build(&params, nullptr, "(genkey (ecc (curve Ed25519) (flags eddsa)))");
      e != 0) {
    return CryptoError("genkey", e);
  }
  Sexp params_holder(params);
  if (gcry_error_t e = gcry_pk_genkey(&key, params_holder.get()); e != 0) {
    return CryptoError("genkey", e);
  }
  Sexp key_holder(key);
  // The generated pair holds a public and a private part. The private one contains both the seed
  // "d" and the public key "q", so one search serves both.
  Sexp priv(gcry_sexp_find_token(key_holder.get(), "private-key", 0));
  if (!priv) {
    return base::Error("genkey: no private key");
  }
  VT_ASSIGN_OR_RETURN(const std::string d, TokenBytes(priv.get(), "d"));
  VT_ASSIGN_OR_RETURN(const std::string q, TokenBytes(priv.get(), "q"));
  return KeyPair{Base64Encode(d), Base64Encode(q)};
}

base::Result<std::string> SignMessage(std::string_view message, std::string_view private_b64) {
  InitCrypto();
  VT_ASSIGN_OR_RETURN(const std::string seed, Decode32(private_b64, "private key"));
  gcry_sexp_t key = nullptr, sig = nullptr;
  if (gcry_error_t e = gcry_sexp_build(
          &key, nullptr, "(private-key (ecc (curve Ed25519) (flags eddsa) (d %b)))", 32, seed.data());
      e != 0) {
    return CryptoError("private key", e);
  }
  Sexp key_holder(key);
  VT_ASSIGN_OR_RETURN(Sexp d, DataSexp(message));
  if (gcry_error_t e = gcry_pk_sign(&sig, d.get(), key_holder.get()); e != 0) {
    return CryptoError("sign", e);
  }
  Sexp sig_holder(sig);
  VT_ASSIGN_OR_RETURN(const std::string r, TokenBytes(sig_holder.get(), "r"));
  VT_ASSIGN_OR_RETURN(const std::string s, TokenBytes(sig_holder.get(), "s"));
  // r and s are joined without a separator and split again at byte 32, so each must have exactly
  // that length.
  if (r.size() != 32 || s.size() != 32) {
    return base::Error("sign: unexpected signature size");
  }
  return Base64Encode(r + s);
}

base::Result<std::string> PublicKeyOf(std::string_view private_b64) {
  InitCrypto();
  VT_ASSIGN_OR_RETURN(const std::string seed, Decode32(private_b64, "private key"));
  gcry_sexp_t key = nullptr;
  if (gcry_error_t e = gcry_sexp_build(
          &key, nullptr, "(private-key (ecc (curve Ed25519) (flags eddsa) (d %b)))", 32, seed.data());
      e != 0) {
    return CryptoError("private key", e);
  }
  Sexp key_holder(key);
  gcry_ctx_t ctx = nullptr;
  // The context has no owner object; a return added between here and gcry_ctx_release would leak
  // it.
  if (gcry_error_t e = gcry_mpi_ec_new(&ctx, key_holder.get(), nullptr); e != 0) {
    return CryptoError("public key", e);
  }
  // "q@eddsa" asks for the public point in its encoded form, held as opaque bytes with the length
  // in bits: 256 bits give (256 + 7) / 8 = 32 bytes.
  gcry_mpi_t q = gcry_mpi_ec_get_mpi("q@eddsa", ctx, 1);
  std::string out;
  if (q != nullptr) {
    unsigned int nbits = 0;
    const void* p = gcry_mpi_get_opaque(q, &nbits);
    if (p != nullptr) {
      out.assign(static_cast<const char*>(p), (nbits + 7) / 8);
    }
    gcry_mpi_release(q);
  }
  gcry_ctx_release(ctx);
  // `out` is still empty when the point or its bytes were not available, so those failures end
  // here too, after everything has been released.
  if (out.size() != 32) {
    return base::Error("public key: cannot derive");
  }
  return Base64Encode(out);
}

}  // namespace vantrel::update
