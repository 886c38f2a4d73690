/*
 * Holds the program's version, commit and build date and joins them into one line of text. The
 * version is one mutable string, so a reference taken from Version() shows what SetVersion stores
 * later; commit and date are fixed at first use.
 */
#include "base/version.h"

#include "base/text.h"

namespace vantrel::base::version {

// From the generated version_info.cpp; empty when the build could not tell.
extern const char kBuildCommit[];
extern const char kBuildDate[];

namespace {

std::string& MutableVersion() {
  static std::string v = "0.1.0-dev";
  return v;
}

// Null is tested before the first character is read.
std::string OrUnknown(const char* s) { return (s == nullptr || *s == '\0') ? "unknown" : s; }

}  // namespace

const std::string& Version() { return MutableVersion(); }

void SetVersion(std::string v) { MutableVersion() = std::move(v); }

const std::string& Commit() {
  static const std::string c = OrUnknown(kBuildCommit);
  return c;
}

const std::string& BuildDate() {
  static const std::string d = OrUnknown(kBuildDate);
  return d;
}

std::string String() {
  return Format("Vantrel %s (commit %s, built %s)", {Version(), Commit(), BuildDate()});
}

}  // namespace vantrel::base::version
