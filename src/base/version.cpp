#include "base/version.h"

#include "base/text.h"

#ifndef VANTREL_COMMIT
#define VANTREL_COMMIT "unknown"
#endif
#ifndef VANTREL_BUILD_DATE
#define VANTREL_BUILD_DATE "unknown"
#endif

namespace vantrel::base::version {
namespace {

std::string& MutableVersion() {
  static std::string v = "0.1.0-dev";
  return v;
}

std::string OrUnknown(const char* s) { return (s == nullptr || *s == '\0') ? "unknown" : s; }

}  // namespace

const std::string& Version() { return MutableVersion(); }

void SetVersion(std::string v) { MutableVersion() = std::move(v); }

const std::string& Commit() {
  static const std::string c = OrUnknown(VANTREL_COMMIT);
  return c;
}

const std::string& BuildDate() {
  static const std::string d = OrUnknown(VANTREL_BUILD_DATE);
  return d;
}

std::string String() { return Format("Vantrel %s (commit %s, built %s)", {Version(), Commit(), BuildDate()}); }

}  // namespace vantrel::base::version
