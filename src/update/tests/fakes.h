// Test doubles of the updater: a release server in memory, a host that queues tasks until Drain, and a
// fixture with a key pair, the running program on disk and a signed newer build on the server.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/fs.h"
#include "base/log.h"
#include "base/tests/temp_dir.h"
#include "update/fetcher.h"
#include "update/manifest.h"
#include "update/release.h"
#include "update/signature.h"
#include "update/tests/program_image.h"
#include "update/updater.h"

namespace vantrel::update::fakes {

inline constexpr char kFeed[] = "https://releases.test/update-windows-amd64.json";
inline constexpr char kFileURL[] = "https://releases.test/Vantrel.exe";

// A server in memory: a body (or an error) per address, handed out in small chunks.
class FakeFetcher : public Fetcher {
 public:
  struct Answer {
    std::string body;
    std::string error;  // when set, the transfer ends with it after the body
  };
  std::map<std::string, Answer> answers;

  base::Status Get(const std::string& url, const ChunkSink& sink) override {
    auto it = answers.find(url);
    if (it == answers.end()) {
      return base::Error("GET " + url + ": status 404");
    }
    const Answer& a = it->second;
    for (size_t i = 0; i < a.body.size(); i += 4096) {
      if (!sink(std::string_view(a.body).substr(i, 4096), static_cast<std::int64_t>(a.body.size()))) {
        return base::Error("GET " + url + ": transfer stopped");
      }
    }
    if (!a.error.empty()) {
      return base::Error("GET " + url + ": " + a.error);
    }
    return {};
  }
};

// The surroundings of the updater: tasks and posts queued until Drain, the window counted, the restart
// recorded, the records kept in memory.
class FakeHost : public UpdaterHost {
 public:
  FakeHost() {
    auto [l, sink] = base::NewMemoryLogger();
    logger = l;
    lines = sink;
  }
  void Background(std::function<void()> fn) override { queue.push_back(std::move(fn)); }
  void Post(std::function<void()> fn) override { queue.push_back(std::move(fn)); }
  void ShowWindow() override { ++shown; }
  void Redraw() override {}
  base::Status Restart(const std::string& exe) override {
    restarted = exe;
    return restart_error.empty() ? base::Status() : base::Status(base::Error(restart_error));
  }
  base::Logger& log() override { return *logger; }

  void Drain() {
    while (!queue.empty()) {
      auto fn = std::move(queue.front());
      queue.pop_front();
      fn();
    }
  }
  // A record with that message, at `level` ("INFO", "WARN", ...) when one is given.
  bool Logged(std::string_view msg, std::string_view level = "") const {
    const std::string want =
        (level.empty() ? "" : "level=" + std::string(level) + " ") + "msg=\"" + std::string(msg) + "\"";
    for (const std::string& l : lines->Lines()) {
      if (l.find(want) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  std::deque<std::function<void()>> queue;
  int shown = 0;
  std::string restarted;
  std::string restart_error;
  std::shared_ptr<base::Logger> logger;
  base::MemorySink* lines = nullptr;
};

class TempDir : public base::testing::TempDir {
 public:
  TempDir() : base::testing::TempDir("vantrel-update-test-") {}
};

// The manifest on the fake server, to be changed and put back.
inline Manifest Published(FakeFetcher& fetcher) { return *ParseManifest(fetcher.answers[kFeed].body); }
inline void Republish(FakeFetcher& fetcher, const Manifest& m) {
  fetcher.answers[kFeed].body = FormatManifest(m);
}

// One release: a key pair, the running program 0.2.0 on disk and a signed build 0.3.0 on the server.
struct Fixture {
  Fixture() {
    key = *GenerateKey();
    exe = dir.file("Vantrel.exe");
    EXPECT_TRUE(base::WriteFile(exe, old_build).ok());
    Publish(new_build);
  }
  // Puts `file` on the server with a manifest, signed with `key`, that claims `version` for the bytes
  // of `signed_file` (normally the same bytes), whatever version the file itself records.
  void Publish(const std::string& file, std::optional<std::string> signed_file = std::nullopt,
               const std::string& version = "0.3.0") {
    const std::string& described = signed_file ? *signed_file : file;
    Manifest m{version, kFileURL,        static_cast<std::int64_t>(described.size()), Sha512Hex(described),
               "",      "修复了若干问题"};
    m.signature = *SignMessage(ReleaseStatement(m.version, m.size, m.sha512), key.private_b64);
    fetcher.answers[kFeed] = {FormatManifest(m), ""};
    fetcher.answers[kFileURL] = {file, ""};
  }
  Updater Make() { return Updater({kFeed, key.public_b64, "0.2.0", exe}, fetcher, host); }

  TempDir dir;
  KeyPair key;
  std::string exe;
  std::string old_build = testing::ProgramWithVersion("0.2.0", 20000);
  std::string new_build = testing::ProgramWithVersion("0.3.0", 30000);
  FakeFetcher fetcher;
  FakeHost host;
};

}  // namespace vantrel::update::fakes
