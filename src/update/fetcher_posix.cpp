#include "update/fetcher.h"

namespace vantrel::update {
namespace {

// Native builds are for development and tests; they never update themselves.
class NoNetworkFetcher : public Fetcher {
 public:
  base::Status Get(const std::string& url, const ChunkSink&) override {
    return base::Error("GET " + url + ": no network access in this build");
  }
};

}  // namespace

bool SystemCanUpdate() { return false; }

// NOLINTNEXTLINE(performance-unnecessary-value-param): the signature is the one of every build
std::unique_ptr<Fetcher> NewSystemFetcher(std::string /*user_agent*/) {
  return std::make_unique<NoNetworkFetcher>();
}

}  // namespace vantrel::update
