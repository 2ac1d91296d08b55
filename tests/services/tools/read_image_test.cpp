/*
 * Checks that an image file is loaded into the run's cache as a data URL and reported in one line
 * with its id, size and dimensions. Tests write a file, run the tool through the fixture's
 * context, then look in that context's cache under the id computed from the path. Real pictures
 * come from ImageMagick's convert, which must be installed; hand-written bytes serve where the
 * exact content or length matters. The refusals cover type, size and unreadable paths.
 */
#include "services/tools/read_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "services/tools/file_tools_test.h"
#include "services/tools/tool_fixture.h"
#include "services/tools/tool_objects.h"

namespace quenlow::services::tools {
namespace {

using Json = nlohmann::json;
using testing::read_bytes;
using testing::write_bytes;
namespace fs = std::filesystem;

// Makes a picture of `size` ("800x600") with ImageMagick; the format follows the extension.
void make_image(const fs::path& file, const std::string& size) {
  // The single quotes keep a path with spaces together as one shell word.
  const std::string command = "convert -size " + size + " xc:red '" + file.string() + "'";
  // A failed ASSERT leaves only this helper, so the calling test runs on and may report further
  // failures.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class ReadImage : public testing::ToolTest {
 protected:
  ToolResult load(const std::string& file) {
    return run_tool(kReadImageTool, {{"file_path", file}});
  }
};

TEST_F(ReadImage, LoadsAPngIntoTheRunsCacheAndReportsItsSize) {
  const std::string file = path("shot.png").string();
  make_image(file, "800x600");
  const std::string bytes = read_bytes(file);
  const std::string id = image_id(file);
  // Whole kilobytes, rounded down.
  const std::string kilobytes = std::to_string(bytes.size() / 1024);

  const ToolResult first = load(file);
  ASSERT_TRUE(first.ok()) << first.text();
  EXPECT_EQ(first.text(),
            "[Image loaded: id=" + id + "] " + file + " (" + kilobytes + ", 800x600, newKB)");
  const std::optional<std::string> url = context_.image_cache->find(id);
  ASSERT_TRUE(url.has_value());
  // The text after the comma is the PNG signature in base64.
  EXPECT_TRUE(url->starts_with("data:image/png;base64,iVBORw0KGgo")) << url->substr(0, 40);

  const ToolResult again = load(file);
  EXPECT_EQ(again.text(),
            "[Image loaded: id=" + id + "] " + file + " (" + kilobytes + ", 800x600, cachedKB)");

  // Whether a load is new depends on the cache object, so the same file is new again in an empty
  // one.
  context_.image_cache = std::make_shared<LoadedImageCache>();  // a later run
  EXPECT_TRUE(load(file).text().ends_with(", 800x600, newKB)"));
}

TEST_F(ReadImage, DataUrlHoldsTheBytesInStandardBase64) {
  const std::string file = path("tiny.gif").string();
  // The explicit length 13 keeps the zero bytes, at which a plain C string would end. With the
  // last two the file has 15 bytes, so the base64 needs no padding, and 00 fb ff encodes as
  // "APv/", whose slash would be an underscore in the URL-safe alphabet.
  write_bytes(file, std::string("GIF89a\x01\x00\x02\x00\x00\x00\x00", 13) + "\xfb\xff");
  ASSERT_TRUE(load(file).ok());
  EXPECT_EQ(context_.image_cache->find(image_id(file)),
            "data:image/gif;base64,R0lGODlhAQACAAAAAPv/");
}

TEST_F(ReadImage, DimensionsOfEveryAcceptedFormat) {
  struct Row {
    const char* name;
    const char* mime;
  };
  // The mixed-case names show that case in the extension is ignored, and .jpg and .JPEG share one
  // type.
  for (const Row& row :
       {Row{"a.jpg", "image/jpeg"}, Row{"a.JPEG", "image/jpeg"}, Row{"a.gif", "image/gif"},
        Row{"a.bmp", "image/bmp"}, Row{"a.webp", "image/webp"}, Row{"a.PNG", "image/png"}}) {
    const std::string file = path(row.name).string();
    make_image(file, "31x17");
    const ToolResult result = load(file);
    EXPECT_TRUE(result.text().ends_with(", 31x17, newKB)")) << row.name << ": " << result.text();
    EXPECT_TRUE(context_.image_cache->find(image_id(file))
                    ->starts_with(std::string("data:") + row.mime + ";base64,"))
        << row.name;
  }
}

// The extension alone admits the file. With no readable header the dimensions are left out, and 13
// bytes round down to 0.
TEST_F(ReadImage, ContentThatIsNoImageLoadsWithoutDimensions) {
  const std::string file = path("fake.png").string();
  write_bytes(file, "not a picture");
  EXPECT_EQ(load(file).text(), "[Image loaded: id=" + image_id(file) + "] " + file + " (0, newKB)");
}

// 15 * 1024 * 1024 = 15728640 bytes is still accepted; one byte more is refused. The refusal says
// 15360KB, as the extra byte is lost in rounding down.
TEST_F(ReadImage, SizeLimitIs15MiB) {
  const std::string file = path("big.bmp").string();
  write_bytes(file, std::string(15'728'640, 'b'));
  EXPECT_TRUE(load(file).ok());
  write_bytes(file, std::string(15'728'641, 'b'));
  const ToolResult result = load(file);
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.text(), "图片过大（15360KB，上限 15MB），请压缩后再试");
}

// The first three names are refused for their extension, without any file being made. A name such
// as .png is all stem and has no extension.
TEST_F(ReadImage, Refusals) {
  EXPECT_EQ(load(path("notes.txt").string()).text(),
            "不支持的文件类型 .txt，仅支持 png/jpg/jpeg/webp/gif/bmp");
  EXPECT_EQ(load(path("noext").string()).text(),
            "不支持的文件类型 .，仅支持 png/jpg/jpeg/webp/gif/bmp");
  EXPECT_EQ(load(path(".png").string()).text(),
            "不支持的文件类型 .，仅支持 png/jpg/jpeg/webp/gif/bmp");
  EXPECT_EQ(run_tool(kReadImageTool, {{"file_path", ""}}).text(), "缺少必填参数 file_path");
  const std::string missing = path("gone.png").string();
  EXPECT_EQ(load(missing).text(), "读取图片失败 " + missing + ": No such file or directory");
  const std::string fifo = path("pipe.png").string();
  // A plain open of a pipe for reading waits for a writer, so the tool must refuse it without
  // blocking.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(load(fifo).text(), "读取图片失败 " + fifo + ": not a regular file");
}

TEST_F(ReadImage, PathFallbackAndIdsOfTwoSpellings) {
  const std::string file = path("p.png").string();
  make_image(file, "2x3");
  const ToolResult result = run_tool(kReadImageTool, {{"file_path", ""}, {"path", file}});
  EXPECT_TRUE(result.text().starts_with("[Image loaded: id=" + image_id(file) + "] " + file));
  // The added "." leads to the same file, but the id is made from the path as spelled, so it
  // differs and the load counts as new.
  const std::string other_spelling = (dir_.path() / "." / "p.png").string();
  EXPECT_NE(image_id(other_spelling), image_id(file));
  EXPECT_TRUE(load(other_spelling).text().ends_with(", 2x3, newKB)"));
}

// Pins the id to a known value: the low 32 bits of the hash as eight hex digits, taken over the
// path's bytes and a closing 0xff.
TEST(ImageId, LowBitsOfSipHash13) {
  // PYTHONHASHSEED=0 python3 -c "print(hex(hash(b'/tmp/a.png\xff') & 0xffffffff))"
  EXPECT_EQ(image_id("/tmp/a.png"), "img_72ebf034");
}

}  // namespace
}  // namespace quenlow::services::tools
