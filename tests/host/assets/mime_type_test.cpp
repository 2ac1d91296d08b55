#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "host/assets/asset.h"

namespace quenlow::host::assets {
namespace {

using namespace std::string_literals;

struct MimeCase {
  std::string path;
  std::string bytes;
  std::string_view mime;
};

class MimeTypeFor : public testing::TestWithParam<MimeCase> {};

TEST_P(MimeTypeFor, SniffsThenUsesTheExtension) {
  const MimeCase& c = GetParam();
  EXPECT_EQ(mime_type_for(c.path, c.bytes), c.mime) << c.path;
}

const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;
const std::string kTrueType = "\x00\x01\x00\x00\x00\x0f\x00\x80"s;

INSTANTIATE_TEST_SUITE_P(
    Cases, MimeTypeFor,
    testing::Values(
        // content first
        MimeCase{"/assets/icon.png", kPng, "image/png"},
        MimeCase{"/assets/misnamed.js", kPng, "image/png"},
        MimeCase{"/assets/font.ttf", kTrueType, "application/font-sfnt"},
        MimeCase{"/photo", "\xff\xd8\xff\xe0"s, "image/jpeg"},
        MimeCase{"/anim", "GIF89a...", "image/gif"},
        MimeCase{"/pic", "RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
        MimeCase{"/font2", "wOF2\0\1"s, "application/font-woff"},
        // HTML openings, after white space and in any case
        MimeCase{"/settings", "<!DOCTYPE html>\r\n<html>", "text/html"},
        MimeCase{"/settings", "  \n<!doctype HTML>", "text/html"},
        MimeCase{"/app", "<HTML>", "text/html"}, MimeCase{"/a.js", "<head >", "text/html"},
        MimeCase{"/a.js", "<body>", "text/html"},
        MimeCase{"/a.js", "<script>x</script>", "text/html"},
        MimeCase{"/a.js", "<!-- note", "text/html"}, MimeCase{"/a.js", "<p>", "text/html"},
        MimeCase{"/a.js", "<pre>", "text/javascript"},
        MimeCase{"/a.js", "<html", "text/javascript"},
        // ".svg" by its extension alone, even over content
        MimeCase{"/logo.svg", kPng, "image/svg+xml"},
        MimeCase{"/logo.svg", "<html>", "image/svg+xml"},
        // extension table
        MimeCase{"/a.js", "export {}", "text/javascript"},
        MimeCase{"/a.mjs", "export {}", "text/javascript"},
        MimeCase{"/a.css", "body{}", "text/css"}, MimeCase{"/a.less", "", "text/css"},
        MimeCase{"/a.sass", "", "text/css"}, MimeCase{"/a.styl", "", "text/css"},
        MimeCase{"/a.csv", "a,b", "text/csv"}, MimeCase{"/a.html", "hello", "text/html"},
        MimeCase{"/a.ico", "", "image/vnd.microsoft.icon"},
        MimeCase{"/a.json", "{}", "application/json"},
        MimeCase{"/a.jsonld", "{}", "application/ld+json"}, MimeCase{"/a.mp4", "", "video/mp4"},
        MimeCase{"/a.bin", "", "application/octet-stream"},
        MimeCase{"/a.rtf", "", "application/rtf"}, MimeCase{"/a.txt", "plain", "text/plain"},
        MimeCase{"/no-extension", "plain", "application/octet-stream"},
        MimeCase{"/dir.d/no-extension", "plain", "application/octet-stream"},
        MimeCase{"/a.unknown", "plain", "text/html"}),
    quenlow::testing_names::NameByField<&MimeCase::path>{});

}  // namespace
}  // namespace quenlow::host::assets
