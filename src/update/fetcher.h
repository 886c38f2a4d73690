// How the updater reaches the release server: one GET that hands the response body over in chunks.
// The Win32 build fetches with WinHTTP (win32/winhttp_fetcher.cpp); tests use a fake. A fetcher is
// shared by the updater's background tasks; Get may run on any thread, one call per thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantrel::update {

// Receives the body as it arrives; `total` is the length the server announced, -1 when it gave none.
// Returning false stops the transfer (Get then returns the error "transfer stopped").
using ChunkSink = std::function<bool(std::string_view chunk, std::int64_t total)>;

class Fetcher {
 public:
  virtual ~Fetcher() = default;
  // Fetches `url` (http or https). Errors: "GET <url>: <cause>", where the cause is the system's
  // ("connect: ...", "status 404", ...) or "transfer stopped".
  virtual base::Status Get(const std::string& url, const ChunkSink& sink) = 0;
};

// The system's fetcher (WinHTTP on Windows; natively one that always fails, as native builds do not
// update themselves).
std::unique_ptr<Fetcher> NewSystemFetcher(std::string user_agent);
// Whether this build can update itself at all (Windows builds; native ones have no network fetcher).
bool SystemCanUpdate();

// Fetches a small body whole, refusing one longer than `limit` bytes ("... : longer than %d bytes").
base::Result<std::string> GetSmall(Fetcher& f, const std::string& url, std::size_t limit);

}  // namespace vantrel::update
