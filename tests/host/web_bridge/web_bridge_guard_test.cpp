// Who the browser bridge lets in: its listen address, its token and the checks on every request.
#include "host/headless/web_bridge_guard.h"

#include <gtest/gtest.h>

#include <set>

#include "host/headless/web_bridge_address.h"
#include "host/headless/web_bridge_token.h"

namespace quenlow::host::headless {
namespace {

struct AddressCase {
  std::string text;
  std::optional<std::pair<std::string, int>> expected;
};

TEST(ListenAddress, AcceptsLoopbackIpv4WithAPortOnly) {
  const std::vector<AddressCase> cases = {
      {"127.0.0.1:8080", std::pair<std::string, int>{"127.0.0.1", 8080}},
      {"127.0.0.1:0", std::pair<std::string, int>{"127.0.0.1", 0}},
      {"127.1.2.3:1", std::pair<std::string, int>{"127.1.2.3", 1}},
      {"127.0.0.1:65535", std::pair<std::string, int>{"127.0.0.1", 65535}},
      {"127.0.0.1:65536", std::nullopt},
      {"0.0.0.0:8080", std::nullopt},
      {"192.168.1.2:8080", std::nullopt},
      {"localhost:8080", std::nullopt},
      {"[::1]:8080", std::nullopt},
      {"::1:8080", std::nullopt},
      {"127.0.0.1", std::nullopt},
      {"127.0.0.1:", std::nullopt},
      {":8080", std::nullopt},
      {"", std::nullopt},
      {"127.0.0.01:8080", std::nullopt},
      {"127.0.0.1:080", std::nullopt},
      {"127.0.0.1:-1", std::nullopt},
      {"127.0.0.1:+1", std::nullopt},
      {"127.0.0.1:80x", std::nullopt},
      {"127.0.0.256:8080", std::nullopt},
      {"127.0.0:8080", std::nullopt},
      {"127.0.0.1.1:8080", std::nullopt},
      {"127..0.1:8080", std::nullopt},
      {" 127.0.0.1:8080", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = try_parse_listen_address(c.text);
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
    if (!parsed) continue;
    EXPECT_EQ(parsed->host, c.expected->first) << c.text;
    EXPECT_EQ(parsed->port, c.expected->second) << c.text;
    EXPECT_EQ(authority(*parsed), c.text);
  }
}

TEST(ListenAddress, LoopbackPeersIncludeTheMappedForm) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"127.0.0.1", true}, {"127.9.8.7", true},  {"::ffff:127.0.0.1", true},
      {"10.0.0.1", false}, {"::1", false},       {"::ffff:10.0.0.1", false},
      {"", false},         {"128.0.0.1", false}, {"127.0.0.1:80", false},
  };
  for (const auto& [address, loopback] : cases) {
    EXPECT_EQ(is_loopback_peer(address), loopback) << address;
  }
}

TEST(BridgeToken, IsFreshHexOfThirtyTwoBytes) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    std::string token = make_bridge_token();
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST(BridgeToken, ComparesWholeTexts) {
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"abc", "abc", true},   {"abd", "abc", false}, {"ab", "abc", false},
      {"abcd", "abc", false}, {"", "abc", false},    {"", "", true},
  };
  for (const auto& [given, expected, same] : cases) {
    EXPECT_EQ(same_token(given, expected), same) << given << " vs " << expected;
  }
}

struct GuardCase {
  std::string name;
  RequestFacts facts;
  Access access;
  std::optional<int> status;  // none: let in
  std::string message;
};

constexpr std::string_view kPeer = "127.0.0.1";
constexpr std::string_view kHost = "127.0.0.1:4100";
constexpr std::string_view kOrigin = "http://127.0.0.1:4100";
constexpr std::string_view kBearer = "Bearer secret";

TEST(RequestGuard, ChecksPeerHostOriginAndTokenInThatOrder) {
  RequestGuard guard({"127.0.0.1", 4100}, "secret");
  EXPECT_EQ(guard.origin(), "http://127.0.0.1:4100");
  using enum Access;
  const std::string peer(kForeignPeerText);
  const std::vector<GuardCase> cases = {
      {"curl page", {kPeer, kHost, {}, {}}, kPage, {}, ""},
      {"own page", {kPeer, kHost, kOrigin, {}}, kPage, {}, ""},
      {"mapped peer", {"::ffff:127.0.0.1", kHost, {}, {}}, kPage, {}, ""},
      {"page ignores tokens", {kPeer, kHost, {}, "Bearer wrong"}, kPage, {}, ""},
      {"foreign peer", {"10.0.0.2", kHost, kOrigin, kBearer}, kBridge, 403, peer},
      {"no host", {kPeer, {}, {}, kBearer}, kBridge, 403, std::string(kBadHostText)},
      {"named host", {kPeer, "localhost:4100", {}, {}}, kPage, 403, std::string(kBadHostText)},
      {"rebound name", {kPeer, "evil.example:4100", {}, {}}, kPage, 403, std::string(kBadHostText)},
      {"other port", {kPeer, "127.0.0.1:4101", {}, {}}, kPage, 403, std::string(kBadHostText)},
      {"host twice",
       {kPeer, "127.0.0.1:4100, 127.0.0.1:4100", {}, {}},
       kPage,
       403,
       std::string(kBadHostText)},
      {"origin of another port",
       {kPeer, kHost, "http://127.0.0.1:4101", kBearer},
       kBridge,
       403,
       std::string(kForeignOriginText)},
      {"opaque origin",
       {kPeer, kHost, "null", kBearer},
       kBridge,
       403,
       std::string(kForeignOriginText)},
      {"https origin",
       {kPeer, kHost, "https://127.0.0.1:4100", {}},
       kPage,
       403,
       std::string(kForeignOriginText)},
      {"named origin",
       {kPeer, kHost, "http://localhost:4100", {}},
       kPage,
       403,
       std::string(kForeignOriginText)},
      {"foreign site",
       {kPeer, kHost, "http://evil.example", kBearer},
       kBridge,
       403,
       std::string(kForeignOriginText)},
      {"token", {kPeer, kHost, {}, kBearer}, kBridge, {}, ""},
      {"token from own page", {kPeer, kHost, kOrigin, kBearer}, kBridge, {}, ""},
      {"scheme in lower case", {kPeer, kHost, {}, "bearer secret"}, kBridge, {}, ""},
      {"two spaces", {kPeer, kHost, {}, "Bearer  secret"}, kBridge, {}, ""},
      {"no token", {kPeer, kHost, {}, {}}, kBridge, 401, std::string(kBadTokenText)},
      {"wrong token",
       {kPeer, kHost, {}, "Bearer secreT"},
       kBridge,
       401,
       std::string(kBadTokenText)},
      {"longer token",
       {kPeer, kHost, {}, "Bearer secret2"},
       kBridge,
       401,
       std::string(kBadTokenText)},
      {"token without scheme",
       {kPeer, kHost, {}, "secret"},
       kBridge,
       401,
       std::string(kBadTokenText)},
      {"other scheme",
       {kPeer, kHost, {}, "Basic secret"},
       kBridge,
       401,
       std::string(kBadTokenText)},
      {"no space", {kPeer, kHost, {}, "Bearersecret"}, kBridge, 401, std::string(kBadTokenText)},
      {"empty token", {kPeer, kHost, {}, "Bearer "}, kBridge, 401, std::string(kBadTokenText)},
      {"token twice",
       {kPeer, kHost, {}, "Bearer secret, Bearer secret"},
       kBridge,
       401,
       std::string(kBadTokenText)},
  };
  for (const auto& c : cases) {
    auto refusal = guard.check(c.facts, c.access);
    ASSERT_EQ(refusal.has_value(), c.status.has_value()) << c.name;
    if (!refusal) continue;
    EXPECT_EQ(refusal->status, *c.status) << c.name;
    EXPECT_EQ(refusal->message, c.message) << c.name;
  }
}

TEST(RequestGuard, OnPortEightyBrowsersMayLeaveThePortOut) {
  RequestGuard guard({"127.0.0.1", 80}, "secret");
  EXPECT_FALSE(guard.check({kPeer, "127.0.0.1", "http://127.0.0.1", kBearer}, Access::kBridge));
  EXPECT_FALSE(
      guard.check({kPeer, "127.0.0.1:80", "http://127.0.0.1:80", kBearer}, Access::kBridge));
  EXPECT_TRUE(guard.check({kPeer, "127.0.0.1:81", {}, kBearer}, Access::kBridge));
}

}  // namespace
}  // namespace quenlow::host::headless
