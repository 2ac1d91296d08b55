/*
 * Looks for a character encoding declared in a page's meta tags and checks the name that comes
 * back, or that there is none.
 */
#include "support/html/meta_charset.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quenlow::html {
namespace {

struct MetaCase {
  std::string page;
  // The name of the encoding, not the label as written: gb2312 gives "GBK". An unknown label gives
  // nullopt.
  std::optional<std::string> expected;
};

// "<!-->" is a complete comment, so the meta after it counts. Of two charset attributes the first
// wins. A content attribute counts only beside http-equiv=content-type, in either order, and a
// declared utf-16le is answered as UTF-8.
TEST(MetaCharset, FindsTheDeclarationAsThePrescanDoes) {
  const std::vector<MetaCase> cases = {
      {"<meta charset=gbk>", "GBK"},
      {"<META CHARSET=\"GB2312\">", "GBK"},
      {"<meta charset='utf-8'/>", "UTF-8"},
      {R"(<meta http-equiv="Content-Type" content="text/html; charset=gb2312">)", "GBK"},
      {R"(<meta content="text/html; charset='big5'" http-equiv=content-type>)", "Big5"},
      {R"(<meta content="text/html; charset=gb2312">)", std::nullopt},  // no pragma
      {R"(<meta http-equiv="refresh" content="0; charset=gbk">)", std::nullopt},
      {"<meta charset=utf-16le>", "UTF-8"},
      {"<meta charset=x-user-defined>", "windows-1252"},
      {"<meta charset=klingon>", std::nullopt},
      {"<!-- <meta charset=gbk> --><meta charset=shift_jis>", "Shift_JIS"},
      {"<!--> <meta charset=gbk>", "GBK"},
      {"<title a='<meta charset=gbk>'></title><meta charset=euc-kr>", "EUC-KR"},
      {"<metadata charset=gbk><meta charset=koi8-r>", "KOI8-R"},
      {"<meta name=x charset=gbk charset=big5>", "GBK"},
      {"<html><head></head><body>nothing here</body></html>", std::nullopt},
      {std::string(1100, ' ') + "<meta charset=gbk>", std::nullopt},  // after 1024 bytes
      {"", std::nullopt},
  };
  for (const auto& [page, expected] : cases) EXPECT_EQ(meta_charset(page), expected) << page;
}

}  // namespace
}  // namespace quenlow::html
