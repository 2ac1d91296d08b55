/*
 * Loads an image file whole, encodes it as a base64 data URL and puts that into the context's
 * image cache under an id made from the path. The result text names the id and path; the image
 * itself travels only through the cache. The extension alone decides whether a file is accepted
 * and which MIME type it gets, and this is settled before the file is opened. The pixel dimensions
 * come from the bytes and are optional: a header that cannot be read does not fail the call.
 */
#include "services/tools/read_image.h"

#include <fmt/format.h>
#include <stb_image.h>
#include <webp/decode.h>

#include <array>
#include <climits>

#include "services/tools/file_io.h"
#include "services/tools/read.h"
#include "services/tools/tool_args.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"
#include "services/tools/tool_row.h"
#include "support/file/error_text.h"
#include "support/hash/siphash.h"
#include "support/text/base64.h"

namespace quenlow::services::tools {
namespace {

// Counts raw file bytes, and exactly 15,728,640 still pass. Base64 adds a third, so the longest
// URL payload is 20,971,520 characters.
constexpr std::uint64_t kMaxImageBytes = 15ULL * 1024 * 1024;

constexpr std::string_view kReadImageDescription =
    "Loads a local image file into your visual context so you can actually SEE it (the Read "
    "tool only returns metadata for images). Use this whenever you need to analyze image "
    "content: design assets, photos, logos, screenshots, poster materials.\n"
    "\n"
    "Usage:\n"
    "- file_path: absolute path to an image (png/jpg/jpeg/webp/gif/bmp)\n"
    "- The image is loaded and automatically presented to you in the next turn as visual input\n"
    "- The result text only reports the image id, path and size — analyze the VISUAL content in "
    "your following message\n"
    "- Use Glob first to list images in a folder, then call this tool per image you want to "
    "inspect\n"
    "- Each loaded image is cached once; avoid loading the same file repeatedly";

// Extensions are written in lower case without the dot, the form lowercase_extension returns; any
// other spelling here would match nothing.
struct ImageType {
  std::string_view extension;
  std::string_view mime;
};

// The accepted extensions, in the order the refusal lists them.
constexpr ImageType kImageTypes[] = {
    {"png", "image/png"},   {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
    {"webp", "image/webp"}, {"gif", "image/gif"},  {"bmp", "image/bmp"},
};

// The whole file, or the too-large refusal as soon as it is known to be over the limit.
std::string read_image_file(const std::string& path) {
  // The optional lets the file be opened inside the try block and still live after it.
  std::optional<RegularFile> file;
  try {
    file.emplace(RegularFile::open(path));
  } catch (const FileError& error) {
    throw ToolError(fmt::format("读取图片失败 {}: {}", path, error.what()));
  }
  // Builds the error and leaves the throw to the caller. The division rounds down, so one byte
  // over the limit still reads 15360KB.
  const auto too_large = [](std::uint64_t bytes) {
    return ToolError(fmt::format("图片过大（{}KB，上限 15MB），请压缩后再试", bytes / 1024));
  };
  // Tested before reserve, so a file already over the limit costs no large allocation.
  if (file->size() > kMaxImageBytes) throw too_large(file->size());
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(file->size()));
  std::array<char, 64 * 1024> chunk{};
  while (true) {
    std::size_t got = 0;
    try {
      got = file->read(chunk);
    } catch (const FileError& error) {
      throw ToolError(fmt::format("读取图片失败 {}: {}", path, error.what()));
    }
    // A read of zero bytes is the end of the file, so a file that shrank since it was opened just
    // gives fewer bytes.
    if (got == 0) break;
    bytes.append(chunk.data(), got);
    // A file that grows while it is read is held to the same limit.
    if (bytes.size() > kMaxImageBytes) throw too_large(bytes.size());
  }
  return bytes;
}

struct ReadImageArgs {
  std::string file_path;
  std::string path;      // read like file_path
  std::string filePath;  // read like file_path

  static constexpr auto json_record() {
    return json::record("ReadImageArgs",
                        json::field("file_path", &ReadImageArgs::file_path)
                            .describe("Absolute path to the image file to load into visual context")
                            .required(),
                        json::field("path", &ReadImageArgs::path).hidden(),
                        json::field("filePath", &ReadImageArgs::filePath).hidden());
  }
};

std::string read_image(const ReadImageArgs& args, const ToolContext& context) {
  const std::string* path = given_file_path(args);
  if (path == nullptr) throw ToolError("缺少必填参数 file_path");
  const std::string extension = lowercase_extension(*path);
  const ImageType* type = nullptr;
  // The table's extensions are all different, so at most one entry matches and running on after a
  // match changes nothing.
  for (const ImageType& candidate : kImageTypes) {
    if (candidate.extension == extension) type = &candidate;
  }
  if (type == nullptr) {
    throw ToolError(
        fmt::format("不支持的文件类型 .{}，仅支持 png/jpg/jpeg/webp/gif/bmp", extension));
  }
  // A path such as "/a/x\0y.png" passes the extension check, so it has to be stopped here, before
  // the file is opened. EINVAL only supplies the system's wording for the message.
  if (path->find('\0') != std::string::npos) {
    throw ToolError(fmt::format("读取图片失败 {}: {}", *path, file::system_error_text(EINVAL)));
  }

  const std::string bytes = read_image_file(*path);
  const std::optional<std::pair<int, int>> dimensions = image_dimensions(bytes);
  std::string url = fmt::format("data:{};base64,{}", type->mime, text::base64_encode(bytes));
  const std::string id = image_id(*path);
  // Without a cache the insert is skipped and the URL is dropped on return. The file has been read
  // and encoded by this point, so a repeated call does that work again.
  const bool cached =
      context.image_cache != nullptr && context.image_cache->insert(id, std::move(url));
  return fmt::format(
      "[Image loaded: id={}] {} ({}{}{}KB)", id, *path, bytes.size() / 1024,
      dimensions ? fmt::format(", {}x{}", dimensions->first, dimensions->second) : std::string(),
      cached ? ", cached" : ", new");
}

}  // namespace

// The id depends on the path alone, so an image changed in place keeps its id. With 32 bits kept,
// two paths can in principle share one. The format pads with zeros: a hash ending in 0x000000ab
// gives "img_000000ab".
std::string image_id(std::string_view path) {
  std::string bytes(path);
  bytes += '\xFF';
  return fmt::format("img_{:08x}", hash::siphash_1_3(bytes) & 0xFFFFFFFFULL);
}

std::optional<std::pair<int, int>> image_dimensions(std::string_view bytes) {
  // The general decoder takes the length as an int, so a larger size would not survive the cast
  // below.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int width = 0;
  int height = 0;
  // RIFF also wraps other formats, such as WAV, so the tag in bytes 8 to 11 has to say WEBP as
  // well. WebP needs its own library because stb_image does not read it.
  if (bytes.starts_with("RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") {
    if (!WebPGetInfo(data, bytes.size(), &width, &height)) return std::nullopt;
  } else {
    int channels = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(bytes.size()), &width, &height, &channels)) {
      return std::nullopt;
    }
  }
  if (width <= 0) return std::nullopt;
  return std::pair{width, height};
}

constinit const Tool kReadImageTool =
    tool<&read_image>("ReadImage", kReadImageDescription, kReadOnly);

}  // namespace quenlow::services::tools
