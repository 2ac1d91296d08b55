#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "case_name.h"
#include "host/assets/asset.h"

namespace quenlow::host::assets {
namespace {

namespace fs = std::filesystem;

std::string compress(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW,
                                    BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr std::string_view kPage =
    "<!DOCTYPE html>\r\n<html><body><div id=\"root\"></div></body></html>";

// A small table of its own: the stored strings must outlive the entries that view them.
struct Table {
  std::vector<std::string> data;
  std::vector<Entry> entries;

  Table(std::initializer_list<std::pair<std::string_view, std::string>> rows) {
    data.reserve(rows.size());
    for (const auto& [key, stored] : rows) data.push_back(stored);
    std::size_t i = 0;
    for (const auto& [key, stored] : rows) entries.push_back({key, data[i++]});
  }
};

// ---- the program's own table ----------------------------------------------------------------

struct RouteCase {
  std::string_view request;
  std::string_view key;
  std::string_view mime;
};

class EmbeddedRoutes : public testing::TestWithParam<RouteCase> {};

TEST_P(EmbeddedRoutes, ServeTheirAssetOrThePageDocument) {
  const RouteCase& c = GetParam();
  auto asset = find_asset(c.request);
  ASSERT_TRUE(asset) << c.request;
  EXPECT_EQ(asset->path, c.key) << c.request;
  EXPECT_EQ(asset->mime, c.mime) << c.request;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, EmbeddedRoutes,
    testing::Values(RouteCase{"/", "/index.html", "text/html"},
                    RouteCase{"", "/index.html", "text/html"},
                    RouteCase{"/index.html", "/index.html", "text/html"},
                    RouteCase{"/%69ndex.html", "/index.html", "text/html"},
                    RouteCase{"/settings", "/index.html", "text/html"},
                    RouteCase{"/app/", "/index.html", "text/html"},
                    RouteCase{"/assets/missing-picture.png", "/index.html", "text/html"},
                    RouteCase{"/assets/missing-script.js", "/index.html", "text/html"},
                    RouteCase{"/../index.html", "/index.html", "text/html"},
                    RouteCase{"/%FF%FE", "/index.html", "text/html"}),
    quenlow::testing_names::NameByField<&RouteCase::request>{});

TEST(EmbeddedTable, HoldsEveryBuiltFileWithItsExactBytesAndType) {
  fs::path dist = QUENLOW_FRONTEND_DIST;
  std::size_t files = 0;
  std::size_t scripts = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
    auto asset = find_asset(key);
    ASSERT_TRUE(asset) << key;
    EXPECT_EQ(asset->path, key);
    EXPECT_EQ(asset->body, read_file(entry.path())) << key;
    std::string extension = entry.path().extension().string();
    if (extension == ".js") {
      ++scripts;
      EXPECT_EQ(asset->mime, "text/javascript") << key;
    } else if (extension == ".css") {
      EXPECT_EQ(asset->mime, "text/css") << key;
    } else if (extension == ".png") {
      EXPECT_EQ(asset->mime, "image/png") << key;
    }
  }
  EXPECT_EQ(embedded_table().size(), files);
  EXPECT_GT(scripts, 0U);
}

TEST(EmbeddedTable, PageDocumentLoadsTheBuiltScriptAndStyleSheet) {
  auto page = find_asset("/");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_NE(page->body.find("<script type=\"module\" crossorigin src=\"/assets/index-"),
            std::string::npos);
  EXPECT_EQ(page->body.find("http-equiv"), std::string::npos);
}

// ---- lookup rules over a table of its own ---------------------------------------------------

TEST(FindAsset, FallsBackToHtmlThenFolderIndexThenThePage) {
  Table table{{"/about.html", compress("<p>about</p>")},
              {"/docs/index.html", compress("<p>docs</p>")},
              {"/index.html", compress(kPage)}};
  auto about = find_asset(table.entries, "/about");
  ASSERT_TRUE(about);
  EXPECT_EQ(about->path, "/about.html");
  EXPECT_EQ(about->body, "<p>about</p>");
  EXPECT_EQ(about->mime, "text/html");

  auto docs = find_asset(table.entries, "/docs/");
  ASSERT_TRUE(docs);
  EXPECT_EQ(docs->path, "/docs/index.html");

  auto other = find_asset(table.entries, "/elsewhere");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->path, "/index.html");
  EXPECT_EQ(other->body, kPage);
}

struct CorruptCase {
  std::string_view name;
  std::string stored;
};

class CorruptEntry : public testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptEntry, CountsAsMissingAndFallsBackToThePage) {
  Table table{{"/app.js", GetParam().stored}, {"/index.html", compress(kPage)}};
  auto asset = find_asset(table.entries, "/app.js");
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->path, "/index.html");
  EXPECT_EQ(asset->mime, "text/html");
  EXPECT_EQ(asset->body, kPage);
}

INSTANTIATE_TEST_SUITE_P(
    Data, CorruptEntry,
    testing::Values(CorruptCase{"garbage", "not brotli at all"},
                    CorruptCase{"truncated",
                                compress(std::string(5000, 'x') + "tail").substr(0, 6)},
                    CorruptCase{"trailing", compress("let a = 1;") + "extra"},
                    CorruptCase{"empty", ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FindAsset, NoAnswerWhenThePageDocumentItselfIsMissingOrCorrupt) {
  Table missing{{"/app.js", compress("let a = 1;")}};
  EXPECT_FALSE(find_asset(missing.entries, "/other.js"));
  Table corrupt{{"/index.html", "broken"}};
  EXPECT_FALSE(find_asset(corrupt.entries, "/"));
  EXPECT_EQ(not_found_text("/other.js"), "asset not found: /other.js");
}

TEST(FindAsset, PageDocumentIsServedAsLossyUtf8AndOtherBytesUnchanged) {
  Table table{{"/index.html", compress("<html>\xff</html>")},
              {"/raw.bin", compress(std::string("\xff\x00z", 3))}};
  auto page = find_asset(table.entries, "/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, "<html>\xEF\xBF\xBD</html>");
  auto raw = find_asset(table.entries, "/raw.bin");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->body, std::string("\xff\x00z", 3));
  EXPECT_EQ(raw->mime, "application/octet-stream");
}

TEST(FindAsset, TypeFollowsTheRequestedPathNotTheFallback) {
  // The page document reached from a path without extension is still sniffed as HTML, while a
  // page document without an HTML opening falls back to the requested path's extension.
  Table table{{"/index.html", compress("hello")}};
  EXPECT_EQ(find_asset(table.entries, "/route")->mime, "application/octet-stream");
  EXPECT_EQ(find_asset(table.entries, "/style.css")->mime, "text/css");
}

struct KeyCase {
  std::string_view request;
  std::string_view key;
};

class AssetKey : public testing::TestWithParam<KeyCase> {};

TEST_P(AssetKey, IsTheDecodedNormalisedPath) {
  EXPECT_EQ(asset_key(GetParam().request), GetParam().key) << GetParam().request;
}

INSTANTIATE_TEST_SUITE_P(Paths, AssetKey,
                         testing::Values(KeyCase{"", "/index.html"}, KeyCase{"/", "/index.html"},
                                         KeyCase{"/a/b", "/a/b"}, KeyCase{"/a/b/", "/a/b"},
                                         KeyCase{"a\\b", "/a/b"}, KeyCase{"/a//b", "/a/b"},
                                         KeyCase{"/./x", "/./x"}, KeyCase{"/../x", "/../x"},
                                         KeyCase{"%2e%2e/x", "/../x"}, KeyCase{"/a%2Fb", "/a/b"},
                                         KeyCase{"/%E4%BD%A0", "/\xE4\xBD\xA0"},
                                         KeyCase{"/%FF", "/\xEF\xBF\xBD"},
                                         KeyCase{"/100%", "/100%"}, KeyCase{"/%zz", "/%zz"}),
                         quenlow::testing_names::NameByField<&KeyCase::request>{});

// ---- response headers -----------------------------------------------------------------------

TEST(PageHeaders, CarryTypeOriginAndThePolicy) {
  Asset asset{"/index.html", "text/html", "<html></html>"};
  auto headers = page_headers(asset, "quenlow-app://localhost", "quenlow-deliverable://localhost/");
  std::string policy =
      content_security_policy(account_server_origin(), "quenlow-deliverable://localhost/");
  std::vector<std::pair<std::string, std::string>> expected = {
      {"Content-Type", "text/html"},
      {"Access-Control-Allow-Origin", "quenlow-app://localhost"},
      {"Content-Security-Policy", policy}};
  EXPECT_EQ(headers, expected);
}

TEST(PageHeaders, PolicyLimitsScriptsAndConnections) {
  EXPECT_EQ(content_security_policy("http://localhost:3000", "quenlow-deliverable://localhost/"),
            "script-src 'self'; object-src 'none'; base-uri 'none'; "
            "img-src 'self' * data: blob:; media-src 'self' * data: blob:; "
            "connect-src 'self' http://localhost:3000 http://127.0.0.1:* http://localhost:* "
            "ws://127.0.0.1:* ws://localhost:*; frame-src quenlow-deliverable://localhost/; "
            "child-src quenlow-deliverable://localhost/");
  EXPECT_EQ(
      content_security_policy("", "http://127.0.0.1:4312/__quenlow/deliverable"),
      "script-src 'self'; object-src 'none'; base-uri 'none'; "
      "img-src 'self' * data: blob:; media-src 'self' * data: blob:; "
      "connect-src 'self' http://127.0.0.1:* http://localhost:* "
      "ws://127.0.0.1:* ws://localhost:*; frame-src http://127.0.0.1:4312/__quenlow/deliverable; "
      "child-src http://127.0.0.1:4312/__quenlow/deliverable");
  EXPECT_EQ(account_server_origin().find('/', std::string_view("http://").size()),
            std::string_view::npos);
}

}  // namespace
}  // namespace quenlow::host::assets
