// The WinHTTP fetcher against a one-shot server on 127.0.0.1 that answers each connection with a
// canned response.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "update/fetcher.h"

namespace vantrel::update {
namespace {

// Accepts one connection on a thread of its own, reads the request's headers, sends the fixed
// response and hangs up. Since port_ is set before the constructor returns, URL can be used at
// once.
class CannedServer {
 public:
  explicit CannedServer(std::string response) : response_(std::move(response)) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The zeroed port asks the system for a free one; getsockname then reads back which it chose.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    int len = sizeof(addr);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Listening starts before the thread, so a client that connects before accept runs waits in
    // the queue instead of being refused.
    listen(listener_, 1);
    thread_ = std::thread([this] {
      SOCKET c = accept(listener_, nullptr, nullptr);
      if (c == INVALID_SOCKET) return;
      char buf[4096];
      std::string request;
      // One recv may hold just part of the headers, so pieces are collected until the blank line
      // that ends them. A GET has no body to wait for.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const int n = recv(c, buf, sizeof(buf), 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      send(c, response_.data(), static_cast<int>(response_.size()), 0);
      shutdown(c, SD_BOTH);
      closesocket(c);
    });
  }
  // Closing the listener first makes an accept that is still waiting fail, so join can return even
  // if nobody connected. The join must come before the members go, because the thread uses
  // response_.
  ~CannedServer() {
    closesocket(listener_);
    thread_.join();
    WSACleanup();
  }
  std::string URL(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  std::string response_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::thread thread_;
};

TEST(WinHttpFetcher, BodyStatusAndCutOffAnswers) {
  auto f = NewSystemFetcher("Vantrel-Test");
  // Larger than the fetcher's 64 KiB buffer: 200000 / 65536 is just over 3, so the sink has to be
  // called at least four times.
  const std::string body(200000, 'b');
  {
    CannedServer s("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\nConnection: close\r\n\r\n" + body);
    std::string got;
    std::int64_t announced = 0;
    const base::Status st = f->Get(s.URL("/Vantrel.exe"), [&](std::string_view chunk, std::int64_t total) {
      got.append(chunk);
      announced = total;
      return true;
    });
    ASSERT_TRUE(st.ok()) << st.error().message();
    EXPECT_EQ(got, body);
    EXPECT_EQ(announced, static_cast<std::int64_t>(body.size()));
  }
  {
    CannedServer s("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    const base::Status st =
        f->Get(s.URL("/missing.json"), [](std::string_view, std::int64_t) { return true; });
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), "GET " + s.URL("/missing.json") + ": status 404");
  }
  {
    // The server promises more than it sends and hangs up.
    CannedServer s("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" +
                   std::string(1000, 'x'));
    // Either WinHTTP's own read error or the fetcher's byte count may catch the early end, so just
    // the failure is checked, not the text.
    const base::Status st =
        f->Get(s.URL("/Vantrel.exe"), [](std::string_view, std::int64_t) { return true; });
    EXPECT_FALSE(st.ok());
  }
  {
    CannedServer s("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n0123456789");
    const base::Status st = f->Get(s.URL("/u.json"), [](std::string_view, std::int64_t) { return false; });
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), "GET " + s.URL("/u.json") + ": transfer stopped");
  }
}

TEST(WinHttpFetcher, NobodyListening) {
  // A port that was free a moment ago: bound, never listened on, closed.
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  int len = sizeof(addr);
  getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
  closesocket(probe);
  WSACleanup();

  auto f = NewSystemFetcher("Vantrel-Test");
  const std::string url =
      "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/update-windows-amd64.json";
  const base::Status st = f->Get(url, [](std::string_view, std::int64_t) { return true; });
  ASSERT_FALSE(st.ok());
  // The refused connection surfaces in WinHttpSendRequest; "connect" is the step name used there
  // and "cannot connect" is Reason's text for the code.
  EXPECT_EQ(st.error().message(), "GET " + url + ": connect: cannot connect");
}

}  // namespace
}  // namespace vantrel::update
