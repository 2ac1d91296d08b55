// Which addresses the public-only policy refuses, range by range and at the edges of each; and
// the same checks through the client: after name resolution, on every redirect hop, never
// through a proxy.
#include "support/http/address_policy.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_server.h"
#include "support/http/client.h"

namespace quenlow::http {
namespace {

using fakes::FakeServer;
using fakes::ScriptedResponse;

// One address and the name reserved_range should give it. The same column settles both checks: a
// named range must be refused by public_only, an empty one must pass.
struct RangeCase {
  std::string address;
  std::string range;  // empty: public
};

TEST(AddressPolicy, ReservedRangesAndTheirEdges) {
  const std::vector<RangeCase> cases = {
      {"0.0.0.0", "unspecified"},
      {"0.1.2.3", "unspecified"},
      {"1.0.0.0", ""},
      {"127.0.0.1", "loopback"},
      {"127.255.255.254", "loopback"},
      {"128.0.0.1", ""},
      {"10.0.0.1", "private"},
      {"10.255.255.255", "private"},
      {"11.0.0.0", ""},
      {"172.15.255.255", ""},
      {"172.16.0.0", "private"},
      {"172.31.255.255", "private"},
      {"172.32.0.0", ""},
      {"192.168.1.1", "private"},
      {"192.169.0.0", ""},
      {"169.254.169.254", "link-local"},
      {"169.254.0.0", "link-local"},
      {"169.255.0.0", ""},
      {"100.63.255.255", ""},
      {"100.64.0.0", "CGNAT"},
      {"100.127.255.255", "CGNAT"},
      {"100.128.0.0", ""},
      {"223.255.255.255", ""},
      {"224.0.0.1", "multicast"},
      {"239.255.255.255", "multicast"},
      {"8.8.8.8", ""},
      {"::", "unspecified"},
      {"::1", "loopback"},
      {"::2", ""},
      {"fe80::1", "link-local"},
      {"febf:ffff::1", "link-local"},
      {"fec0::1", "site-local"},
      {"fc00::1", "unique-local"},
      {"fdff:ffff::1", "unique-local"},
      {"fe00::1", ""},
      {"ff02::1", "multicast"},
      {"2001:4860:4860::8888", ""},
      {"::ffff:127.0.0.1", "loopback"},
      {"::ffff:10.1.2.3", "private"},
      {"::ffff:169.254.169.254", "link-local"},
      {"::ffff:8.8.8.8", ""},
  };
  const AddressPolicy policy = AddressPolicy::public_only();
  for (const RangeCase& row : cases) {
    const std::optional<IpAddress> address = IpAddress::parse(row.address);
    // The address is dereferenced below, so a row that does not parse has to end the test here.
    ASSERT_TRUE(address) << row.address;
    EXPECT_EQ(reserved_range(*address).value_or(""), row.range) << row.address;
    EXPECT_EQ(policy.refusal(*address).has_value(), !row.range.empty()) << row.address;
  }
  // The refusal names the mapped address in its plain IPv4 form, and the client tests below rely
  // on the same wording.
  EXPECT_EQ(policy.refusal(*IpAddress::parse("::ffff:127.0.0.1")),
            "127.0.0.1 is not a public address (loopback)");
  // Host names and short dotted forms are not literals to this parser, though inet_aton would read
  // 1.2.3 as 1.2.0.3.
  EXPECT_EQ(IpAddress::parse("localhost"), std::nullopt);
  EXPECT_EQ(IpAddress::parse("1.2.3"), std::nullopt);
}

TEST(AddressPolicy, AnAllowanceOpensAddressesAndBlocks) {
  const AddressPolicy policy =
      AddressPolicy::public_and(" 127.0.0.1, 10.0.0.0/8,fd00::/8,x,1.2.3.4/40");
  // The parse result is dereferenced unchecked, so pass only valid literals here.
  const auto refused = [&](const char* text) {
    return policy.refusal(*IpAddress::parse(text)).has_value();
  };
  EXPECT_FALSE(refused("127.0.0.1"));
  // An allowance written as IPv4 also covers the mapped IPv6 spelling of that address.
  EXPECT_FALSE(refused("::ffff:127.0.0.1"));
  // An entry without a prefix opens that single address, not its whole loopback block.
  EXPECT_TRUE(refused("127.0.0.2"));
  EXPECT_FALSE(refused("10.200.0.1"));
  EXPECT_TRUE(refused("192.168.0.1"));
  EXPECT_FALSE(refused("fd12::1"));
  // fd00::/8 is only the upper half of the unique-local block fc00::/7, so fc12::1 stays refused
  // while fd12::1 is open.
  EXPECT_TRUE(refused("fc12::1"));
  EXPECT_FALSE(refused("8.8.8.8"));
}

Request checked_get(const std::string& url, AddressPolicy policy) {
  Request request = Request::get(url);
  request.address_policy = std::move(policy);
  return request;
}

// Gives the error text, so callers compare one string. The kind check does not stop the function,
// and a request that succeeds yields a marker that matches none of the expected refusals.
std::string refusal_of(const Request& request) {
  try {
    Client().send(request);
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kRefused) << error.what();
    return error.what();
  }
  return "<no error>";
}

TEST(AddressChecks, AreMadeOnTheResolvedAddressOfEveryHop) {
  FakeServer server;
  server.add("GET", "/page", ScriptedResponse::text(200, "here"));
  const std::string port = std::to_string(server.port());
  EXPECT_EQ(refusal_of(checked_get(server.url("/page"), AddressPolicy::public_only())),
            "refused to connect: 127.0.0.1 is not a public address (loopback)");
  EXPECT_EQ(refusal_of(checked_get("http://[::ffff:127.0.0.1]:" + port + "/page",
                                   AddressPolicy::public_only())),
            "refused to connect: 127.0.0.1 is not a public address (loopback)");
  // A name is judged by what it resolves to.
  EXPECT_NE(
      refusal_of(checked_get("http://localhost:" + port + "/page", AddressPolicy::public_only()))
          .find("is not a public address (loopback)"),
      std::string::npos);
  // None of the three refused requests reached the server, so the check comes before the request
  // is sent.
  EXPECT_TRUE(server.requests().empty());
  // The same URL answers once its address is allowed, which shows that the policy caused the
  // refusals and not an unreachable server.
  EXPECT_EQ(
      Client().send(checked_get(server.url("/page"), AddressPolicy::public_and("127.0.0.1"))).body,
      "here");

  // The first hop is allowed, the redirect to another loopback address is not.
  ScriptedResponse moved;
  moved.status = 302;
  // Only the host differs from the allowed server, so the address alone decides this hop.
  moved.headers = {{"Location", "http://127.0.0.2:" + port + "/page"}};
  server.add("GET", "/moved", moved);
  EXPECT_EQ(refusal_of(checked_get(server.url("/moved"), AddressPolicy::public_and("127.0.0.1"))),
            "refused to connect: 127.0.0.2 is not a public address (loopback)");
  EXPECT_EQ(server.requests().size(), 2U);  // /page once above, /moved; nothing after the hop
}

TEST(AddressChecks, GoNowhereThroughAProxy) {
  // A proxy would connect on the request's behalf to an address this side never sees.
  httplib::Server proxy;
  // The proxy answers each GET itself and forwards nothing, so the body tells which way a request
  // went.
  proxy.Get(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("from the proxy", "text/plain");
  });
  // Binding happens before the thread starts, so the port is known when the proxy URL is built.
  const int port = proxy.bind_to_any_port("127.0.0.1");
  std::thread listening([&] { proxy.listen_after_bind(); });
  const std::string proxy_url = "http://127.0.0.1:" + std::to_string(port);
  // libcurl reads this variable only in lower case. It holds for the whole process, so it must be
  // unset before other tests run.
  setenv("http_proxy", proxy_url.c_str(), 1);
  FakeServer server;
  server.add("GET", "/page", ScriptedResponse::text(200, "direct"));
  const std::string through = Client().send(Request::get("http://10.9.8.7/x")).body;
  const std::string direct =
      Client().send(checked_get(server.url("/page"), AddressPolicy::public_and("127.0.0.1"))).body;
  const std::string refused =
      refusal_of(checked_get("http://10.9.8.7/x", AddressPolicy::public_only()));
  unsetenv("http_proxy");
  // The listening call returns only after stop, so join must follow it; destroying a thread that
  // is still joinable would end the process.
  proxy.stop();
  listening.join();
  EXPECT_EQ(through, "from the proxy");  // without a policy the environment's proxy is used
  EXPECT_EQ(direct, "direct");
  EXPECT_EQ(refused, "refused to connect: 10.9.8.7 is not a public address (private)");
}

}  // namespace
}  // namespace quenlow::http
