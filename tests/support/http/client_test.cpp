/*
 * Sends real HTTP requests through Client to a FakeServer and checks both ends: the Response that
 * comes back and the request the server recorded. Each test scripts its answers with add before
 * sending, since a path without a script gets a 404. The recorded requests keep their order of
 * arrival, which lets a test match them to its sends by index.
 */
#include "support/http/client.h"

#include <gtest/gtest.h>

#include "fakes/fake_server.h"
#include "support/http/status_text.h"

namespace quenlow::http {
namespace {

using fakes::FakeServer;
using fakes::ScriptedResponse;

TEST(Client, UnscriptedPathReports404NotFound) {
  FakeServer server;
  const Response response = Client().send(Request::get(server.url("/missing")));
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(status_text(response.status), "404 Not Found");
  EXPECT_FALSE(response.is_success());
  // The body names the method and path, so a mistyped script in another test is easy to spot.
  EXPECT_EQ(response.text(), "no scripted response for GET /missing");
}

TEST(Client, SendsMethodPathQueryHeadersAndJsonBody) {
  FakeServer server;
  // The script is keyed by method and path alone; the query sent below does not keep it from
  // matching.
  server.add("POST", "/api/inference/chat", ScriptedResponse::json(200, R"({"ok":true})"));
  Request request = Request::post_json(server.url("/api/inference/chat?x=1&y=two"),
                                       R"({"model":"auto","stream":true})");
  request.header("Authorization", "Bearer secret-token");

  const Response response = Client().send(request);

  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header("content-type"), "application/json");
  EXPECT_EQ(response.body, R"({"ok":true})");
  EXPECT_EQ(response.url, server.url("/api/inference/chat?x=1&y=two"));
  const auto requests = server.requests();
  // Indexing an empty list would be undefined, so a wrong count ends the test here.
  ASSERT_EQ(requests.size(), 1u);
  const auto& received = requests[0];
  EXPECT_EQ(received.method, "POST");
  EXPECT_EQ(received.path, "/api/inference/chat");
  EXPECT_EQ(received.query, "x=1&y=two");
  EXPECT_EQ(received.header("Content-Type"), "application/json");
  EXPECT_EQ(received.header("Authorization"), "Bearer secret-token");
  // libcurl can add Expect: 100-continue to a POST and then wait for an interim reply before
  // sending the body.
  EXPECT_EQ(received.header("Expect"), std::nullopt);
  ASSERT_TRUE(received.json);
  EXPECT_EQ((*received.json)["model"], "auto");
}

// libcurl labels a POST body application/x-www-form-urlencoded unless told otherwise, which would
// misdescribe these bytes.
TEST(Client, BodyWithoutContentTypeIsNotLabelledAsAForm) {
  FakeServer server;
  server.add("POST", "/raw", ScriptedResponse::text(200, "ok"));
  Client().send(Request::post(server.url("/raw"), "plain bytes"));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, "plain bytes");
  EXPECT_EQ(requests[0].header("Content-Type"), std::nullopt);
}

TEST(Client, SendsEveryMethodWithItsBody) {
  struct MethodCase {
    std::string method;
    std::string body;
  };
  // Empty bodies matter as much as full ones: POST must work with nothing to send, and DELETE must
  // work both ways.
  const MethodCase cases[] = {{"GET", ""},         {"POST", ""},
                              {"PUT", "put body"}, {"PATCH", "patch body"},
                              {"DELETE", ""},      {"DELETE", "delete body"},
                              {"OPTIONS", ""}};
  FakeServer server;
  for (const auto& [method, body] : cases) {
    server.add(method, "/m", ScriptedResponse::text(200, "answered " + method));
    Request request;
    request.method = method;
    request.url = server.url("/m");
    request.body = body;
    const Response response = Client().send(request);
    EXPECT_EQ(response.body, "answered " + method) << method;
    // Each send finishes before the next begins, so the last recorded request belongs to this
    // case.
    const auto received = server.requests().back();
    EXPECT_EQ(received.method, method);
    EXPECT_EQ(received.body, body) << method;
  }
}

TEST(Client, HeadRequestHasNoBody) {
  FakeServer server;
  // The server answers HEAD from the GET script. The client must not wait for the body that the
  // answer's headers describe.
  server.add("GET", "/h", ScriptedResponse::text(200, "not sent for HEAD"));
  Request request = Request::get(server.url("/h"));
  request.method = "HEAD";
  const Response response = Client().send(request);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "");
}

// The most specific setting wins: an explicit header, then the request's field, then the client's
// option. With none of them set, no User-Agent is sent at all.
TEST(Client, UserAgentComesFromHeaderThenRequestThenClient) {
  FakeServer server;
  server.add("GET", "/ua", ScriptedResponse::text(200, "ok"));
  ClientOptions options;
  options.user_agent = "client-agent";
  const Client client(options);

  client.send(Request::get(server.url("/ua")));
  Request with_own = Request::get(server.url("/ua"));
  with_own.user_agent = "request-agent";
  client.send(with_own);
  client.send(Request::get(server.url("/ua")).header("User-Agent", "header-agent"));
  // A fresh default client, because the one above would supply its own agent.
  Client().send(Request::get(server.url("/ua")));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].header("User-Agent"), "client-agent");
  EXPECT_EQ(requests[1].header("User-Agent"), "request-agent");
  EXPECT_EQ(requests[2].header("User-Agent"), "header-agent");
  EXPECT_EQ(requests[3].header("User-Agent"), std::nullopt);
}

TEST(Client, CompressedBodyArrivesDecoded) {
  FakeServer server;
  ScriptedResponse response = ScriptedResponse::text(200, std::string(5000, 'z'));
  response.compress = true;
  server.add("GET", "/gz", response);

  const Response received = Client().send(Request::get(server.url("/gz")));

  // The body is already decoded while Content-Encoding still reports how it travelled, so callers
  // must not decode it again.
  EXPECT_EQ(received.body, std::string(5000, 'z'));
  // httplib picks br or gzip from what libcurl offers.
  EXPECT_TRUE(received.header("Content-Encoding"));
  EXPECT_NE(server.requests()[0].header("Accept-Encoding").value_or("").find("gzip"),
            std::string::npos);
}

TEST(Client, GbkDeclaredBodyDecodes) {
  FakeServer server;
  server.add("GET", "/gbk",
             ScriptedResponse::text(200, "<p>\xD6\xD0\xCE\xC4</p>", "text/html; charset=gbk"));
  const Response response = Client().send(Request::get(server.url("/gbk")));
  // body keeps the bytes as declared by the server, and only text() converts them. For example, D6
  // D0 becomes E4 B8 AD.
  EXPECT_EQ(response.body, "<p>\xD6\xD0\xCE\xC4</p>");
  EXPECT_EQ(response.text(), "<p>\xE4\xB8\xAD\xE6\x96\x87</p>");
}

TEST(Client, QueuedResponsesAnswerInOrder) {
  FakeServer server;
  server.add("POST", "/q", ScriptedResponse::json(401, R"({"error":"expired"})"));
  server.add("POST", "/q", ScriptedResponse::json(200, R"({"ok":1})"));
  const Client client;
  EXPECT_EQ(client.send(Request::post_json(server.url("/q"), "{}")).status, 401);
  EXPECT_EQ(client.send(Request::post_json(server.url("/q"), "{}")).status, 200);
  // Two answers are queued for three sends: the last one stays in place and repeats once the queue
  // is down to it.
  EXPECT_EQ(client.send(Request::post_json(server.url("/q"), "{}")).status, 200);
}

}  // namespace
}  // namespace quenlow::http
