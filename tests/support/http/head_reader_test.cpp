#include "support/http/head_reader.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "support/http/client.h"

namespace quenlow::http {
namespace {

Headers read_head(const std::vector<std::string>& lines, int& status) {
  HeadReader reader(true);
  for (const std::string& line : lines) reader.add_line(line);
  EXPECT_TRUE(reader.done());
  status = reader.status();
  return reader.take_headers();
}

TEST(HeadReader, KeepsTheFinalBlockAfterInterimAndFollowedRedirects) {
  int status = 0;
  const Headers headers = read_head(
      {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 302 Found\r\n", "Location: /next\r\n", "\r\n",
       "HTTP/1.1 404 Not Found\r\n", "Content-Type:  text/plain \r\n", "X-Long: first\r\n",
       "\t second\r\n", "no colon here\r\n", "\r\n", "Trailer: ignored\r\n"},
      status);
  EXPECT_EQ(status, 404);
  EXPECT_EQ(headers, (Headers{{"Content-Type", "text/plain"}, {"X-Long", "first second"}}));
}

// A field value may not hold CR, LF or NUL. libcurl splits lines at LF only, so a lone CR or a
// NUL arrives inside a value; it becomes a blank, as a recipient may do instead of refusing the
// message, so no reported header carries one (a caller copying it on cannot split a line with it).
TEST(HeadReader, ValueCarriesNoCrOrNul) {
  int status = 0;
  const Headers headers =
      read_head({"HTTP/1.1 200 OK\r\n", "X-Note: a\rb\r\n", std::string("X-Nul: c\0d\r\n", 12),
                 "X-Cr-End: e\r\r\n", "X-Cr\rName: f\r\n", "\r\n"},
                status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(headers,
            (Headers{{"X-Note", "a b"}, {"X-Nul", "c d"}, {"X-Cr-End", "e"}, {"X-Cr Name", "f"}}));
}

// One connection on a loopback port that answers every request with `response`, byte for byte.
class RawServer {
 public:
  explicit RawServer(std::string response) : response_(std::move(response)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    EXPECT_EQ(::bind(listener_, raw, size), 0);
    EXPECT_EQ(::listen(listener_, 1), 0);
    EXPECT_EQ(::getsockname(listener_, raw, &size), 0);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;
  ~RawServer() {
    thread_.join();
    ::close(listener_);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  void serve() {
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      request.append(buffer, static_cast<size_t>(got));
    }
    static_cast<void>(::write(fd, response_.data(), response_.size()));
    ::close(fd);
  }

  std::string response_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST(HeadReader, ClientReportsNoLoneCrFromTheWire) {
  RawServer server(
      "HTTP/1.1 200 OK\r\nX-Note: a\rb\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  const Response response = Client().send(Request::get(server.url()));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header("X-Note"), "a b");
  EXPECT_EQ(response.body, "ok");
}

}  // namespace
}  // namespace quenlow::http
