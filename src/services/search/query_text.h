// The two text helpers every outside search shares.
#pragma once

#include <string>
#include <string_view>

namespace quenlow::services::search {

// `text` as the value of a query key: ASCII letters, digits and "-._~" as they are, a blank as
// "+", every other byte of the UTF-8 text as "%XX" (upper-case hex). "中" gives "%E4%B8%AD".
std::string encode_query(std::string_view text);

// `text` with "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" and "&#39;" decoded, in that order,
// each over the whole result of the one before ("&amp;lt;" gives "<"). No other reference.
std::string decode_html_entities(std::string_view text);

}  // namespace quenlow::services::search
