// The pieces of the ReadImage tool other parts and tests use: the image id and the dimensions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quenlow::services::tools {

// "img_" and the low 32 bits of SipHash-1-3 (zero keys) of the path's bytes and 0xFF, as 8
// lower-case hexadecimal digits. The path is taken as given, so two spellings give two ids.
std::string image_id(std::string_view path);

// Width and height from an image's own header (PNG, JPEG, GIF, BMP, WebP and the other formats
// the decoder knows), none when unreadable or 0 wide.
std::optional<std::pair<int, int>> image_dimensions(std::string_view bytes);

}  // namespace quenlow::services::tools
