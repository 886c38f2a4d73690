/*
 * Turns a time into the marker's text and stores it; only the writing function reads the clock or
 * touches disk.
 */
#include "platform/clean_quit.h"

#include "base/fs.h"

namespace vantrel::platform {

std::string CleanQuitMarkerText(base::TimePoint t) { return base::FormatRFC3339Seconds(t); }

base::Status WriteCleanQuitMarker(const std::string& logs_dir) {
  return base::WriteFile(base::JoinPath(logs_dir, kCleanQuitFileName),
                         CleanQuitMarkerText(base::Clock::now()));
}

}  // namespace vantrel::platform
