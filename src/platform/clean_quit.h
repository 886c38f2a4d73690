// The clean-quit marker: the main program writes "clean-quit.flag" into its "logs" folder when it ends
// normally; the supervisor only tests whether the file exists and deletes it. The content is the local
// time of the quit in RFC 3339 to whole seconds ("Z" for UTC, else an offset such as "+08:00") without a
// line end. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/time.h"

namespace vantrel::platform {

inline constexpr std::string_view kCleanQuitFileName = "clean-quit.flag";

// The marker's content for time `t`.
std::string CleanQuitMarkerText(base::TimePoint t);

// Writes the marker with the current time into `logs_dir`, replacing any previous content. The caller
// may ignore the error: a missing marker only makes the supervisor treat the end as abnormal.
base::Status WriteCleanQuitMarker(const std::string& logs_dir);

}  // namespace vantrel::platform
