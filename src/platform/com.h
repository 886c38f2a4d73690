// The COM plumbing shared by the audio endpoint and the virtual desktops: GUIDs kept as text and read
// once at start, result codes in error texts ("hr=0x%08x"), and the pinned COM task in which every COM
// operation runs. Portable: the native build runs the same tasks without COM, so the logic above them is
// tested over fakes. Every function may be called from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace vantrel::platform {

// A COM result code as the system returns it; 0 (S_OK) is success.
using HResult = std::uint32_t;

inline constexpr HResult kSOk = 0;
inline constexpr HResult kSFalse = 1;
inline constexpr HResult kENotImpl = 0x80004001;
inline constexpr HResult kEFail = 0x80004005;
inline constexpr HResult kENoInterface = 0x80004002;
inline constexpr HResult kClassNotRegistered = 0x80040154;  // REGDB_E_CLASSNOTREG
inline constexpr HResult kElementNotFound = 0x80070490;     // E_NOTFOUND: no such device

// The system's GUID layout.
struct ComGUID {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  friend bool operator==(const ComGUID&, const ComGUID&) = default;
};

// Reads "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (hexadecimal, either letter case). The identifiers are
// constants of the program, so text that does not hold all eleven fields stops the program at once
// with "invalid GUID string: <text>".
ComGUID ComGUIDFromString(std::string_view text);

// "<step>: hr=0x%08x", the form of every COM failure.
base::Error ComError(std::string_view step, HResult hr);

// Runs `body` on a thread of its own that has initialised COM for the multithreaded apartment for the
// body's duration only (the native build initialises nothing), and waits for it. COM objects created in
// the body live and die on that thread, whatever apartment the calling thread is in. An exception that
// escapes the body is thrown again on the calling thread after the COM thread has ended.
void RunPinnedCOM(const std::function<void()>& body);

// RunPinnedCOM for a body with a result.
template <typename F>
auto RunPinnedCOMTask(F&& fn) -> decltype(fn()) {
  std::optional<decltype(fn())> out;
  RunPinnedCOM([&] { out.emplace(fn()); });
  return std::move(*out);
}

}  // namespace vantrel::platform
