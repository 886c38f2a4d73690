#include "text.h"

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace vantrel::watchdog {

namespace {

// Fragments of executable names that hint at programs known to end other programs: security suites,
// cleaners, optimisers and vendor utilities.
constexpr std::array<std::string_view, 21> kSuspectFragments = {
    "hips",        "huorong",  "pcmanage", "pcmgr",        "pcmanager",      "pcoptim", "mspcmanager",
    "hwmdccenter", "matebook", "quick",    "everything",   "tencent",        "360",     "baidu",
    "sysdiag",     "popblock", "cleaner",  "optimization", "trafficmonitor", "hiview",  "hmscore",
};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list copy;
  va_copy(copy, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, ap);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(ap);
  return out;
}

std::string FormatStamp(const LocalTime& t) {
  const int off = std::abs(t.offset_minutes);
  return Format("%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.millisecond, t.offset_minutes < 0 ? '-' : '+', off / 60, off % 60);
}

std::string NowStamp(System& sys) { return FormatStamp(sys.ToLocal(sys.Now())); }

std::string FormatClock(System& sys, double epoch) {
  if (epoch <= 0) {
    return "?";
  }
  const LocalTime t = sys.ToLocal(std::floor(epoch));
  return Format("%02d:%02d:%02d", t.hour, t.minute, t.second);
}

std::string FormatDuration(std::int64_t seconds) {
  const bool negative = seconds < 0;
  std::uint64_t s = negative ? 0 - static_cast<std::uint64_t>(seconds) : static_cast<std::uint64_t>(seconds);
  const std::uint64_t h = s / 3600, m = (s / 60) % 60;
  s %= 60;
  std::string out = negative ? "-" : "";
  if (h > 0) {
    return out + Format("%lluh%llum%llus", static_cast<unsigned long long>(h),
                        static_cast<unsigned long long>(m), static_cast<unsigned long long>(s));
  }
  if (m > 0) {
    return out + Format("%llum%llus", static_cast<unsigned long long>(m), static_cast<unsigned long long>(s));
  }
  return out + Format("%llus", static_cast<unsigned long long>(s));
}

std::int64_t RoundSeconds(double seconds) { return static_cast<std::int64_t>(std::llround(seconds)); }

std::string ExitStatusText(std::uint32_t code) {
  if (code >= 65536) {
    return Format("exit status 0x%x", static_cast<unsigned>(code));
  }
  return Format("exit status %u", static_cast<unsigned>(code));
}

bool ContainsFold(std::string_view text, std::string_view fragment) {
  if (fragment.empty()) {
    return true;
  }
  if (fragment.size() > text.size()) {
    return false;
  }
  for (std::size_t i = 0; i + fragment.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < fragment.size() && LowerAscii(text[i + k]) == LowerAscii(fragment[k])) {
      ++k;
    }
    if (k == fragment.size()) {
      return true;
    }
  }
  return false;
}

bool EqualsFold(std::string_view a, std::string_view b) { return a.size() == b.size() && ContainsFold(a, b); }

bool IsSuspicious(std::string_view name) {
  for (std::string_view f : kSuspectFragments) {
    if (name.size() >= f.size() && ContainsFold(name, f)) {
      return true;
    }
  }
  return false;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) {
    return name;
  }
  const char last = dir.back();
  if (last == '\\' || last == '/') {
    return dir + name;
  }
  return dir + "\\" + name;
}

std::string DirName(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) {
    return "";
  }
  if (cut == 0 || (cut == 2 && path[1] == ':')) {
    return path.substr(0, cut + 1);  // "\" or "C:\"
  }
  return path.substr(0, cut);
}

std::string BaseName(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace vantrel::watchdog
