/*
 * Drives the HTTP client against a local fake server and checks which redirects it follows, what
 * it resends and when it gives up. Tests script the routes first, then send through Client, and
 * then judge both the response the caller gets and the list of requests the server recorded.
 * Refusals arrive as thrown Error values, so those tests add a failure on the line after the call.
 */
#include <gtest/gtest.h>

#include "fakes/fake_server.h"
#include "support/http/client.h"

namespace quenlow::http {
namespace {

using fakes::FakeServer;
using fakes::ScriptedResponse;

// The location goes into the header unchanged, so a test can give an absolute URL, a bare path or
// another scheme.
ScriptedResponse redirect_to(int status, const std::string& location) {
  ScriptedResponse response;
  response.status = status;
  response.headers.emplace_back("Location", location);
  return response;
}

struct HostCase {
  std::string name;
  std::string target_host;
  bool keeps_authorization;
};

TEST(Redirects, AuthorizationStaysOnlyWithTheSameHost) {
  const HostCase cases[] = {
      {"other host", "localhost", false},
      {"same host", "127.0.0.1", true},
  };
  // Both names reach the same server on the same port, so only the spelling of the host differs. A
  // new server for each row keeps the request count at exactly two.
  for (const auto& [name, target_host, keeps_authorization] : cases) {
    FakeServer server;
    const std::string final_url =
        "http://" + target_host + ":" + std::to_string(server.port()) + "/final";
    server.add("GET", "/start", redirect_to(302, final_url));
    server.add("GET", "/final", ScriptedResponse::text(200, "arrived"));

    const Response response = Client().send(Request::get(server.url("/start"))
                                                .header("Authorization", "Bearer secret")
                                                .header("X-Trace", "kept"));

    EXPECT_EQ(response.status, 200) << name;
    EXPECT_EQ(response.body, "arrived") << name;
    EXPECT_EQ(response.url, final_url) << name;
    const auto requests = server.requests();
    // This has to be an ASSERT, because the lines below index requests[1].
    ASSERT_EQ(requests.size(), 2u) << name;
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer secret") << name;
    EXPECT_EQ(requests[1].path, "/final") << name;
    EXPECT_EQ(requests[1].header("Authorization").has_value(), keeps_authorization) << name;
    // An ordinary header survives both rows, so the other-host row drops the credential alone and
    // not every caller header.
    EXPECT_EQ(requests[1].header("X-Trace"), "kept") << name;
  }
}

TEST(Redirects, SeeOtherTurnsAPostIntoAGet) {
  FakeServer server;
  server.add("POST", "/form", redirect_to(303, "/done"));
  // The route exists for GET only, so a repeated POST would not find it.
  server.add("GET", "/done", ScriptedResponse::text(200, "done"));
  const Response response = Client().send(Request::post_json(server.url("/form"), "{}"));
  EXPECT_EQ(response.body, "done");
  EXPECT_EQ(server.requests().back().method, "GET");
}

TEST(Redirects, NotFollowedWhenTurnedOff) {
  FakeServer server;
  server.add("GET", "/start", redirect_to(301, "/elsewhere"));
  Request request = Request::get(server.url("/start"));
  request.follow_redirects = false;
  const Response response = Client().send(request);
  EXPECT_EQ(response.status, 301);
  EXPECT_EQ(response.header("Location"), "/elsewhere");
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(Redirects, OtherSchemesAreRefused) {
  FakeServer server;
  server.add("GET", "/to-file", redirect_to(302, "file:///etc/passwd"));
  try {
    Client().send(Request::get(server.url("/to-file")));
    ADD_FAILURE() << "redirect to file:// followed";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kUnsupportedScheme) << error.what();
  }
}

TEST(Redirects, LoopsStopAtTheLimit) {
  FakeServer server;
  server.add("GET", "/loop", redirect_to(302, "/loop"));
  try {
    Client().send(Request::get(server.url("/loop")));
    ADD_FAILURE() << "loop followed forever";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kTransport);
    EXPECT_STREQ(error.what(), "Maximum (10) redirects followed");
  }
  // The first request plus ten followed redirects make eleven. The eleventh answer is a redirect
  // too, and it raises the error instead of a twelfth request.
  EXPECT_EQ(server.requests().size(), 11u);
}

}  // namespace
}  // namespace quenlow::http
