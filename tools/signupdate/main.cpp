// Release tool: makes the update signing key, signs a release build writing the feed's manifest, and
// checks a manifest against a build before it is published.
//
//   signupdate keygen <private-key-file>          writes a new key to a new file readable by its owner
//                                                  only (an existing file is never replaced); prints
//                                                  the public key (Base64)
//   signupdate pubkey <key>                       prints the public key of a private key
//   signupdate sign <key> <exe> <version> <url> [notes]
//                                                  prints the manifest for <exe>, whose version resource
//                                                  must name <version>; the signature covers version,
//                                                  size and SHA-512 together
//   signupdate verify <public-key> <exe> <manifest-file>
//                                                  exit status 0 when the manifest describes <exe> (size,
//                                                  digest, version resource) and its signature holds
//                                                  under <public-key> (Base64)
//
// <key> is the private key: a file holding the Base64 seed on one line, "-" for that line on standard
// input, or "base64:" followed by the seed itself. The key file is never committed: keep it with the
// release credentials.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "base/text.h"
#include "update/manifest.h"
#include "update/release.h"
#include "update/signature.h"

namespace {

using namespace vantrel::update;  // NOLINT(google-build-using-namespace)

bool ReadAll(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

std::string ReadKey(const std::string& where) {
  constexpr std::string_view kLiteral = "base64:";
  if (where.rfind(kLiteral, 0) == 0) {
    return where.substr(kLiteral.size());
  }
  std::string text;
  if (where == "-") {
    std::getline(std::cin, text);
  } else if (!ReadAll(where, text)) {
    std::cerr << "signupdate: cannot read " << where << "\n";
    std::exit(1);
  }
  return std::string(vantrel::base::TrimSpace(text));
}

int Fail(const vantrel::base::Error& e) {
  std::cerr << "signupdate: " << e.message() << "\n";
  return 1;
}

int FailRead(const std::string& path) {
  std::cerr << "signupdate: cannot read " << path << "\n";
  return 1;
}

// Writes the private key to a new file that only its owner may read: a file of that name already there
// is never replaced (it may be the one release key), and the key is never readable by others, not even
// for a moment.
int WriteNewKey(const char* path, const std::string& private_b64) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (errno == EEXIST) {
      std::cerr << "signupdate: " << path << " exists; a key file is never replaced\n";
    } else {
      std::cerr << "signupdate: cannot create " << path << ": " << std::strerror(errno) << "\n";
    }
    return 1;
  }
  const std::string line = private_b64 + "\n";
  // The mode given to open() is narrowed by the umask, never widened; this makes it exactly 0600.
  const bool ok = ::fchmod(fd, 0600) == 0 &&
                  ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                  ::fsync(fd) == 0;
  if (::close(fd) != 0 || !ok) {
    std::cerr << "signupdate: cannot write " << path << "\n";
    (void)::unlink(path);
    return 1;
  }
  return 0;
}

int Run(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "keygen" && argc == 3) {
    auto key = GenerateKey();
    if (!key.ok()) {
      return Fail(key.error());
    }
    if (int rc = WriteNewKey(argv[2], key->private_b64); rc != 0) {
      return rc;
    }
    std::cout << key->public_b64 << "\n";
    return 0;
  }
  if (cmd == "pubkey" && argc == 3) {
    auto pub = PublicKeyOf(ReadKey(argv[2]));
    if (!pub.ok()) {
      return Fail(pub.error());
    }
    std::cout << *pub << "\n";
    return 0;
  }
  if (cmd == "sign" && (argc == 6 || argc == 7)) {
    const std::string seed = ReadKey(argv[2]);
    std::string file;
    if (!ReadAll(argv[3], file)) {
      return FailRead(argv[3]);
    }
    Manifest m;
    m.version = argv[4];
    m.url = argv[5];
    m.notes = argc == 7 ? argv[6] : "";
    if (auto v = CompareVersions(m.version, m.version); !v.ok()) {
      return Fail(v.error());
    }
    if (auto s = SignRelease(m, file, seed); !s.ok()) {
      return Fail(s.error());
    }
    // Refuse to publish what the program would refuse to read.
    if (auto back = ParseManifest(FormatManifest(m)); !back.ok()) {
      return Fail(back.error());
    }
    std::cout << FormatManifest(m);
    return 0;
  }
  if (cmd == "verify" && argc == 5) {
    std::string file, text;
    if (!ReadAll(argv[3], file)) {
      return FailRead(argv[3]);
    }
    if (!ReadAll(argv[4], text)) {
      return FailRead(argv[4]);
    }
    auto m = ParseManifest(text);
    if (!m.ok()) {
      return Fail(m.error());
    }
    if (auto v = VerifyReleaseFile(file, *m, argv[2]); !v.ok()) {
      return Fail(v.error());
    }
    std::cout << "ok " << m->version << "\n";
    return 0;
  }
  std::cerr
      << "usage: signupdate keygen <key-file> | pubkey <key> | sign <key> <exe> <version> <url> [notes] | "
         "verify <public-key> <exe> <manifest>\n"
         "  <key>: a key file, - (standard input) or base64:<seed>\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "signupdate: " << e.what() << "\n";
    return 1;
  }
}
