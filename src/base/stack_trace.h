// Stack traces as text for the records of failed tasks: the calling thread's return addresses, deepest
// first, one line per frame, "#3 0x00007FF6A1B2C3D4 name+0x1A2B3", where name is the module (and, where
// the system knows it, the symbol) and the offset is relative to it. Capture takes up to kMaxStackFrames
// frames (on Windows in chunks, since one RtlCaptureStackBackTrace call takes fewer than 63); the text
// is cut at a byte limit. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>

namespace vantrel::base {

// Stack traces in panic records are cut at this many bytes (32 KiB).
inline constexpr std::size_t kPanicStackBytes = 32768;
// The deepest stack that is captured; at a few dozen bytes a line that is more than the text can hold.
inline constexpr int kMaxStackFrames = 1024;

// The calling thread's return addresses from the frame that returns to `from` outward (all of them when
// `from` is not among them), at most `max`. Starting at a known return address rather than skipping a
// count keeps the capture's own frames out, whatever a sanitizer or the inliner put in front.
int CaptureFrames(void** frames, int max, const void* from);

// One line per frame, cut at `max_bytes`.
std::string FormatFrames(void* const* frames, int count, std::size_t max_bytes);

// The current thread's stack as text, cut at `max_bytes`; empty where the platform offers nothing.
std::string CaptureStack(std::size_t max_bytes = kPanicStackBytes);

}  // namespace vantrel::base
