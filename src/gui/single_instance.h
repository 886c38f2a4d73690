// The single-instance hand-over: what a second copy of the program sends to the one that holds the
// lock (its argument list and working folder), the byte form of that message, and the system names the
// lock is known by. Pure functions and values; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::gui {

// What the running instance learns about a second one.
struct SecondInstance {
  std::vector<std::string> args;  // the second instance's arguments, without the program name
  std::string working_dir;        // its current folder when it started
  friend bool operator==(const SecondInstance&, const SecondInstance&) = default;
};

// The hand-over message: "VTH1", the argument count, each argument and then the working folder as a
// 32-bit little-endian length followed by its UTF-8 bytes.
std::string EncodeHandOver(const SecondInstance& si);
// Reads a message written by EncodeHandOver; nullopt for anything malformed (wrong magic, lengths that
// run past the end, trailing bytes, more than kMaxHandOverArgs arguments). It comes from another
// process, so nothing in it is trusted.
std::optional<SecondInstance> DecodeHandOver(std::string_view bytes);
inline constexpr std::size_t kMaxHandOverArgs = 8192;
inline constexpr std::size_t kMaxHandOverBytes = 4 << 20;

// The text that identifies the application for its lock: the identifier, or the name when there is
// none; characters that system object names do not allow ('\\' and control characters) become '_' and
// the result is cut to 120 bytes.
std::string SingleInstanceKey(std::string_view name, std::string_view identifier);

}  // namespace vantrel::gui
