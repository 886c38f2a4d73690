/*
 * Gathers a response chunk by chunk into one string and stops the transfer before the limit is
 * passed.
 */
#include "update/fetcher.h"

namespace vantrel::update {

base::Result<std::string> GetSmall(Fetcher& f, const std::string& url, std::size_t limit) {
  std::string body;
  bool too_long = false;
  const base::Status st = f.Get(url, [&](std::string_view chunk, std::int64_t) {
    if (body.size() + chunk.size() > limit) {
      too_long = true;
      return false;
    }
    body.append(chunk);
    return true;
  });
  // Tested before `st`, since stopping makes Get fail too, with the less telling "transfer
  // stopped".
  if (too_long) {
    return base::Error("GET " + url + ": longer than " + std::to_string(limit) + " bytes");
  }
  if (!st.ok()) {
    return st.error();
  }
  return body;
}

}  // namespace vantrel::update
