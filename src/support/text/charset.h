// Decoding of legacy and UTF-16 bytes into UTF-8, as the WHATWG Encoding Standard defines the
// decoders: every malformed sequence becomes U+FFFD, nothing fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenlow::text {

// GB18030 bytes (the WHATWG decoder of the labels "gbk", "gb2312" and "gb18030") as UTF-8.
std::string decode_gb18030(std::string_view bytes);

// UTF-16 little-endian bytes as UTF-8. A leading byte-order mark is kept as U+FEFF.
std::string decode_utf16le(std::string_view bytes);

// UTF-16 big-endian bytes as UTF-8. A leading byte-order mark is kept as U+FEFF.
std::string decode_utf16be(std::string_view bytes);

// UTF-16 bytes as UTF-8: a byte-order mark (FF FE or FE FF) picks the byte order and is dropped;
// without one the bytes are read as little-endian.
std::string decode_utf16(std::string_view bytes);

// The WHATWG name of the encoding that `label` names ("GBK" for "gb2312", "windows-1252" for
// "iso-8859-1"), matched without regard to ASCII case or surrounding ASCII white space; none for
// a label the standard does not know or that this build has no decoder for.
std::optional<std::string_view> encoding_name_for_label(std::string_view label);

// `bytes` decoded by the encoding that `label` names, as a browser decodes a document: a leading
// UTF-8 or UTF-16 byte-order mark overrides the label and is dropped. An empty label means UTF-8.
// None when the label is unknown; the caller picks the fallback.
std::optional<std::string> decode_by_charset(std::string_view bytes, std::string_view label);

// decode_by_charset, with UTF-8 in place of an unknown label (how an HTTP body with a
// Content-Type charset is read).
std::string decode_by_charset_or_utf8(std::string_view bytes, std::string_view label);

// `text` (UTF-8) as UTF-16 little-endian bytes without a byte-order mark. Ill-formed input bytes
// are encoded as U+FFFD.
std::string encode_utf16le(std::string_view text);

}  // namespace quenlow::text
