/*
 * Pins the fixed list of servers on offer and the config built from one of its rows.
 * market_entries() is given the saved configs and marks the rows whose id is among them, while
 * market_server_config() looks a row up by id and is also given a directory, which ends up in the
 * filesystem row's arguments. An id that matches no row is reported as an McpError.
 */
#include "services/mcp/market.h"

#include <gtest/gtest.h>

#include "services/mcp/mcp_error.h"

namespace quenlow::services::mcp {
namespace {

TEST(MarketTest, FiveRowsInOrderAllNeedingNode) {
  auto entries = market_entries({});
  std::vector<std::string> ids;
  for (const auto& entry : entries) {
    ids.push_back(entry.id);
    EXPECT_TRUE(entry.needs_node);
    EXPECT_FALSE(entry.installed);
    EXPECT_EQ(entry.command, "npx");
    // An assertion rather than an expectation, because the next lines index into args. The search
    // for '@' below starts at 1 to step over the one that opens the scope.
    ASSERT_EQ(entry.args.size(), 2u);
    EXPECT_EQ(entry.args[0], "-y");
    // Pinned: "@scope/name@version".
    EXPECT_NE(entry.args[1].find('@', 1), std::string::npos) << entry.args[1];
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"context7", "mcp-memory", "sequential-thinking",
                                           "mcp-filesystem", "puppeteer"}));
  EXPECT_EQ(
      entries[1].serialize(),
      R"({"id":"mcp-memory","name":"知识图谱记忆","description":"跨对话持久化记忆：实体、关系与观察值存入本地知识图谱，适合长期项目积累背景知识","command":"npx","args":["-y","@modelcontextprotocol/server-memory@2026.1.26"],"needs_node":true,"installed":false})");
}

// Being saved is what counts: the disabled "puppeteer" is still marked installed, and the unknown
// id "my-own" adds no sixth row.
TEST(MarketTest, InstalledFollowsTheSavedIdsEnabledOrNot) {
  records::McpServerConfig disabled;
  disabled.id = "puppeteer";
  disabled.enabled = false;
  records::McpServerConfig foreign;
  foreign.id = "my-own";
  auto entries = market_entries({disabled, foreign});
  ASSERT_EQ(entries.size(), 5u);
  for (const auto& entry : entries) EXPECT_EQ(entry.installed, entry.id == "puppeteer") << entry.id;
}

TEST(MarketTest, TheConfigOfARow) {
  auto config = market_server_config("sequential-thinking", "/data/com.quenlow.app");
  EXPECT_EQ(
      config.serialize(),
      R"({"id":"sequential-thinking","name":"顺序深度思考","command":"npx","args":["-y","@modelcontextprotocol/server-sequential-thinking@2025.12.18"],"env":null,"enabled":true})");
  auto files = market_server_config("mcp-filesystem", "/data/com.quenlow.app");
  ASSERT_EQ(files.args.size(), 3u);
  EXPECT_EQ(files.args[2], "/data/com.quenlow.app");
  // An empty directory falls back to ".", so the third argument is there either way.
  EXPECT_EQ(market_server_config("mcp-filesystem", "").args[2], ".");
  // The market's own row keeps two arguments.
  EXPECT_EQ(market_entries({})[3].args.size(), 2u);
}

TEST(MarketTest, AnIdThatIsNoRow) {
  // The lookup is exact: a different case, an empty id and a trailing space all miss, and the
  // message repeats the id unchanged.
  for (const char* id : {"Context7", "", "context7 "}) {
    try {
      market_server_config(id, "/d");
      FAIL() << id;
    } catch (const McpError& error) {
      EXPECT_EQ(std::string(error.what()), std::string("市场里不存在该服务: ") + id);
    }
  }
}

}  // namespace
}  // namespace quenlow::services::mcp
