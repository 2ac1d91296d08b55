/*
 * Checks which ErrorKind and text a failing request reports, from refusals made before sending to
 * timeouts and failed connections. Most tests go through error_of, which turns the thrown Error
 * into a value to compare. The timeout tests pair a 1000 ms limit with a ten-minute delay, so a
 * limit that is not applied shows clearly.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "fakes/fake_server.h"
#include "support/http/client.h"
#include "support/wait_limit.h"

namespace quenlow::http {
namespace {

using fakes::FakeServer;
using fakes::ScriptedResponse;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Catches the Error and returns a copy. The default Client is a temporary that lives until the
// call is over, so the reference stays valid throughout.
Error error_of(const Request& request, const Client& client = Client()) {
  try {
    client.send(request);
  } catch (const Error& error) {
    return error;
  }
  ADD_FAILURE() << "no error for " << request.url;
  // Only satisfies the return type, since the test has already been marked as failed.
  return Error(ErrorKind::kTransport, "none");
}

struct RefusalCase {
  std::string url;
  ErrorKind kind;
  std::string text;
};

TEST(Errors, RefusesAddressesBeforeSending) {
  const RefusalCase cases[] = {
      {"file:///etc/passwd", ErrorKind::kUnsupportedScheme,
       "unsupported URL scheme \"file\": only http and https are allowed"},
      {"FILE:///etc/passwd", ErrorKind::kUnsupportedScheme,
       "unsupported URL scheme \"file\": only http and https are allowed"},
      {"ftp://127.0.0.1/pub", ErrorKind::kUnsupportedScheme,
       "unsupported URL scheme \"ftp\": only http and https are allowed"},
      {"gopher://127.0.0.1/", ErrorKind::kUnsupportedScheme,
       "unsupported URL scheme \"gopher\": only http and https are allowed"},
      {"", ErrorKind::kInvalidUrl, "invalid URL: Bad scheme"},
      {"127.0.0.1/no-scheme", ErrorKind::kInvalidUrl, "invalid URL: Bad scheme"},
      {"http://", ErrorKind::kInvalidUrl, "invalid URL: No host part in the URL"},
      {"http://exa mple.com/", ErrorKind::kInvalidUrl, "invalid URL: Bad hostname"},
  };
  for (const auto& [url, kind, text] : cases) {
    const Error error = error_of(Request::get(url));
    EXPECT_EQ(error.kind(), kind) << url;
    EXPECT_EQ(error.what(), text) << url;
  }
}

TEST(Errors, RefusesHeadersAndMethodsThatWouldBreakTheRequest) {
  FakeServer server;
  struct BadRequestCase {
    Request request;
    std::string text;
  };
  Request bad_value = Request::get(server.url("/"));
  // Sent as it is, the CR LF would end this header line and make X-Injected a header of its own.
  // The expected text names the header but leaves out its value, which keeps the token out of
  // error messages.
  bad_value.header("Authorization", "Bearer abc\r\nX-Injected: 1");
  Request bad_name = Request::get(server.url("/"));
  bad_name.header("Bad Name", "v");
  Request bad_method = Request::get(server.url("/"));
  bad_method.method = "GE T";
  Request bad_agent = Request::get(server.url("/"));
  bad_agent.user_agent = "agent\n";
  const BadRequestCase cases[] = {
      {bad_value, "invalid value for header \"Authorization\""},
      {bad_name, "invalid header name"},
      {bad_method, "invalid HTTP method \"GE T\""},
      {bad_agent, "invalid User-Agent"},
  };
  for (const auto& [request, text] : cases) {
    const Error error = error_of(request);
    EXPECT_EQ(error.kind(), ErrorKind::kInvalidRequest);
    EXPECT_EQ(error.what(), text);
  }
  // The server is up and reachable, so an empty list proves the refusals came before sending.
  EXPECT_TRUE(server.requests().empty());
}

TEST(Errors, TotalTimeoutEndsASlowHead) {
  FakeServer server;
  ScriptedResponse slow = ScriptedResponse::text(200, "too late");
  slow.delay = std::chrono::minutes(10);
  server.add("GET", "/slow", slow);
  Request request = Request::get(server.url("/slow"));
  // Set on the request here; the next test sets the limit through the client's options.
  request.total_timeout = milliseconds(1000);

  const auto started = steady_clock::now();
  const Error error = error_of(request);
  const auto elapsed = steady_clock::now() - started;

  EXPECT_EQ(error.kind(), ErrorKind::kTimeout);
  EXPECT_TRUE(error.is_timeout());
  EXPECT_NE(std::string(error.what()).find("Operation timed out after"), std::string::npos)
      << error.what();
  EXPECT_LT(elapsed, kWaitLimit);  // long before the answer would have come
  // Guards against an error that comes at once for another reason, with 100 ms of slack for timer
  // differences.
  EXPECT_GE(elapsed, milliseconds(900));
}

TEST(Errors, TotalTimeoutCoversTheBody) {
  FakeServer server;
  ScriptedResponse slow_body = ScriptedResponse::sse({"first", "late"});
  // Only the second event is held back, so the head and first event arrive in time and the limit
  // has to run out during the body.
  slow_body.writes[1].delay = std::chrono::minutes(10);
  server.add("GET", "/slow-body", slow_body);
  ClientOptions options;
  options.total_timeout = milliseconds(1000);
  const Client client(options);

  const auto started = steady_clock::now();
  ResponseStream stream = client.open(Request::get(server.url("/slow-body")));
  EXPECT_EQ(stream.read_chunk(), "data: first\n\n");
  try {
    stream.read_chunk();
    // Reached only if the read returns instead of throwing.
    ADD_FAILURE() << "the late event arrived";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kTimeout);
  }
  EXPECT_LT(steady_clock::now() - started, kWaitLimit);  // long before the late event
}

TEST(Errors, RefusedConnectionIsAConnectError) {
  int closed_port = 0;
  {
    // The inner scope destroys the server, which leaves a port number that was just in use and has
    // no listener any more.
    FakeServer gone;
    closed_port = gone.port();
  }
  const Error error =
      error_of(Request::get("http://127.0.0.1:" + std::to_string(closed_port) + "/"));
  EXPECT_EQ(error.kind(), ErrorKind::kConnect);
  EXPECT_NE(std::string(error.what()).find("Failed to connect to 127.0.0.1 port"),
            std::string::npos)
      << error.what();
}

// Names of more than one word are written with blanks, and the comparison is exact.
TEST(Errors, KindsHaveNames) {
  EXPECT_EQ(to_string(ErrorKind::kCancelled), "cancelled");
  EXPECT_EQ(to_string(ErrorKind::kTimeout), "timeout");
  EXPECT_EQ(to_string(ErrorKind::kConnect), "connect");
  EXPECT_EQ(to_string(ErrorKind::kTransport), "transport");
  EXPECT_EQ(to_string(ErrorKind::kInvalidUrl), "invalid url");
  EXPECT_EQ(to_string(ErrorKind::kUnsupportedScheme), "unsupported scheme");
  EXPECT_EQ(to_string(ErrorKind::kInvalidRequest), "invalid request");
}

}  // namespace
}  // namespace quenlow::http
