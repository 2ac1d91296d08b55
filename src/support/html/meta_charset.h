// The character encoding a page declares in its own markup, found as browsers find it before
// parsing (the prescan of the first 1024 bytes).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenlow::html {

// The WHATWG name of the encoding a <meta charset> or <meta http-equiv="Content-Type"
// content="…; charset=…"> in the first 1024 bytes of `bytes` declares ("GBK", "UTF-8"); none
// when there is none or its label is unknown. A declared UTF-16 reads as UTF-8 and
// x-user-defined as windows-1252, as the prescan prescribes.
std::optional<std::string> meta_charset(std::string_view bytes);

}  // namespace quenlow::html
