// A private folder for targets that go through files, on a memory file system where there is one so
// that the many small writes of a fuzzing run cost little. Made once per process, removed at exit.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vantrel::fuzz {

inline const std::string& ScratchDir() {
  // Leaked: the clean-up at exit runs after static destructors.
  static const std::string& dir = *new std::string([] {
    namespace fs = std::filesystem;
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path d = base / ("vantrel-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(ScratchDir(), ec);
    });
    return d.string();
  }());
  return dir;
}

}  // namespace vantrel::fuzz
