// The updater's fetcher on Windows: one WinHTTP session per GET, every handle owned by a UniqueHandle.
// Redirects from https to plain http are refused (WinHTTP's own policy, set explicitly here).
#include <windows.h>
#include <winhttp.h>

#include <string>
#include <vector>

#include "base/utf.h"
#include "base/win/unique_handle.h"
#include "update/fetcher.h"

namespace vantrel::update {
namespace {

// WinHTTP reports a handle it could not open as null, so null is the empty state here and the
// plain tests on session, connection and request below work.
struct InternetTraits {
  using Type = HINTERNET;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::WinHttpCloseHandle(h); }
};
using Internet = base::win::UniqueHandle<InternetTraits>;

constexpr int kResolveTimeoutMs = 15000;
constexpr int kConnectTimeoutMs = 15000;
constexpr int kSendTimeoutMs = 30000;
constexpr int kReceiveTimeoutMs = 30000;

std::string Reason(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "cannot connect";
    case ERROR_WINHTTP_TIMEOUT:
      return "timed out";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "host name not resolved";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return "secure channel failure";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "connection reset";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return "unsupported scheme";
    default:
      return "error " + std::to_string(code);
  }
}

class WinHttpFetcher : public Fetcher {
 public:
  explicit WinHttpFetcher(std::string agent) : agent_(base::Wide(agent)) {}

  // Blocks until the body has been handed to the sink or a step fails. The sink may already have
  // had part of the body when an error comes back, so what it collected counts only after an ok
  // status.
  base::Status Get(const std::string& url, const ChunkSink& sink) override {
    auto fail = [&url](const char* step, std::string why) {
      return base::Error("GET " + url + ": " + step + ": " + why);
    };
    const std::wstring wurl = base::Wide(url);
    URL_COMPONENTS uc{};
    uc.dwStructSize = sizeof(uc);
    // A length of -1 with a null pointer asks WinHttpCrackUrl to point into wurl instead of
    // copying. The parts are not null-terminated, so the strings below are built with their
    // lengths, and wurl must stay unchanged until then.
    uc.dwSchemeLength = static_cast<DWORD>(-1);
    uc.dwHostNameLength = static_cast<DWORD>(-1);
    uc.dwUrlPathLength = static_cast<DWORD>(-1);
    uc.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(wurl.c_str(), 0, 0, &uc)) {
      return fail("parse url", Reason(::GetLastError()));
    }
    if (uc.nScheme != INTERNET_SCHEME_HTTPS && uc.nScheme != INTERNET_SCHEME_HTTP) {
      return fail("parse url", "unsupported scheme");
    }
    const bool secure = uc.nScheme == INTERNET_SCHEME_HTTPS;
    const std::wstring host(uc.lpszHostName, uc.dwHostNameLength);
    std::wstring path(uc.lpszUrlPath, uc.dwUrlPathLength);
    path.append(uc.lpszExtraInfo, uc.dwExtraInfoLength);
    if (path.empty()) {
      path = L"/";
    }

    // Flags of 0 make the session synchronous, so the calls below block and report through their
    // return values. The three handles are declared parent first and thus closed in reverse:
    // request, connection, session.
    Internet session(::WinHttpOpen(agent_.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
      return fail("open session", Reason(::GetLastError()));
    }
    ::WinHttpSetTimeouts(session.Get(), kResolveTimeoutMs, kConnectTimeoutMs, kSendTimeoutMs,
                         kReceiveTimeoutMs);
    // Set on the session before the request is opened, because the request takes over the
    // session's options when it is created.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    ::WinHttpSetOption(session.Get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));

    // This records host and port but sends nothing yet. A dead server therefore shows up at
    // WinHttpSendRequest below, which also uses the step name "connect".
    Internet connection(::WinHttpConnect(session.Get(), host.c_str(), uc.nPort, 0));
    if (!connection) {
      return fail("connect", Reason(::GetLastError()));
    }
    Internet request(::WinHttpOpenRequest(connection.Get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                          WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) {
      return fail("open request", Reason(::GetLastError()));
    }
    // Caches between us and the server must not hand out a stale manifest.
    const wchar_t* headers = L"Cache-Control: no-cache\r\n";
    if (!::WinHttpSendRequest(request.Get(), headers, static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0, 0,
                              0)) {
      return fail("connect", Reason(::GetLastError()));
    }
    if (!::WinHttpReceiveResponse(request.Get(), nullptr)) {
      return fail("receive", Reason(::GetLastError()));
    }
    DWORD status = 0;
    DWORD len = sizeof(status);
    if (!::WinHttpQueryHeaders(request.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &len, WINHTTP_NO_HEADER_INDEX)) {
      return fail("receive", Reason(::GetLastError()));
    }
    if (status != 200) {
      return base::Error("GET " + url + ": status " + std::to_string(status));
    }
    std::int64_t total = -1;
    DWORD announced = 0;
    // The query above wrote the size of its result into len, so it is set again before reuse.
    len = sizeof(announced);
    // A missing length is no error: a chunked answer has none, total stays -1, and the sink sees
    // -1 with each chunk.
    if (::WinHttpQueryHeaders(request.Get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &announced, &len, WINHTTP_NO_HEADER_INDEX)) {
      total = announced;
    }

    std::vector<char> buf(64 * 1024);
    std::int64_t got = 0;
    while (true) {
      DWORD read = 0;
      if (!::WinHttpReadData(request.Get(), buf.data(), static_cast<DWORD>(buf.size()), &read)) {
        return fail("read", Reason(::GetLastError()));
      }
      if (read == 0) {
        break;
      }
      got += read;
      // The view points into buf, which the next read overwrites, so a sink that needs the bytes
      // later must copy them. Returning early closes the handles and drops the rest of the
      // transfer.
      if (!sink(std::string_view(buf.data(), read), total)) {
        return base::Error("GET " + url + ": transfer stopped");
      }
    }
    // Keeps a cut-off body from passing as complete: 1000 bytes received of 5000 announced is an
    // error. With total at -1 there is nothing to compare.
    if (total >= 0 && got != total) {
      return fail("read", "body ended at " + std::to_string(got) + " of " + std::to_string(total) + " bytes");
    }
    return {};
  }

 private:
  std::wstring agent_;
};

}  // namespace

bool SystemCanUpdate() { return true; }

std::unique_ptr<Fetcher> NewSystemFetcher(std::string user_agent) {
  return std::make_unique<WinHttpFetcher>(std::move(user_agent));
}

}  // namespace vantrel::update
