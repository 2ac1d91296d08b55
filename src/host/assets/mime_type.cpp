#include <array>
#include <cctype>

#include "host/assets/asset.h"

namespace quenlow::host::assets {

namespace {

struct Signature {
  std::size_t offset;
  std::string_view magic;
  std::string_view mime;
};

using namespace std::string_view_literals;

// File signatures of the formats a front-end build can hold.
constexpr std::array kSignatures = {
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    Signature{0, "\xff\xd8\xff"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{8, "WEBP"sv, "image/webp"},
    Signature{0, "\x00\x00\x01\x00"sv, "image/x-icon"},
    Signature{0, "BM"sv, "image/bmp"},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "application/font-sfnt"},
    Signature{0, "OTTO"sv, "application/font-sfnt"},
    Signature{0, "wOFF"sv, "application/font-woff"},
    Signature{0, "wOF2"sv, "application/font-woff"},
    Signature{0, "%PDF"sv, "application/pdf"},
    Signature{0, "PK\x03\x04"sv, "application/zip"},
    Signature{0, "\x1f\x8b"sv, "application/gzip"},
    Signature{0,
              "\x00"
              "asm"sv,
              "application/wasm"},
    Signature{4, "ftyp"sv, "video/mp4"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "ID3"sv, "audio/mpeg"},
};

// Openings that mark a text as HTML when it starts with one (after white space, any case),
// followed by a blank or ">".
constexpr std::array kHtmlOpenings = {
    "<!DOCTYPE HTML"sv,
    "<HTML"sv,
    "<HEAD"sv,
    "<SCRIPT"sv,
    "<IFRAME"sv,
    "<H1"sv,
    "<DIV"sv,
    "<FONT"sv,
    "<TABLE"sv,
    "<A"sv,
    "<STYLE"sv,
    "<TITLE"sv,
    "<B"sv,
    "<BODY"sv,
    "<BR"sv,
    "<P"sv,
};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool looks_like_html(std::string_view bytes) {
  std::size_t start = bytes.find_first_not_of(" \t\n\r\f");
  if (start == std::string_view::npos) return false;
  std::string_view text = bytes.substr(start);
  if (text.starts_with("<!--")) return true;
  for (std::string_view opening : kHtmlOpenings) {
    if (!starts_with_ignoring_case(text, opening)) continue;
    if (text.size() > opening.size() &&
        (text[opening.size()] == ' ' || text[opening.size()] == '>'))
      return true;
  }
  return false;
}

std::optional<std::string_view> sniff(std::string_view bytes) {
  for (const Signature& signature : kSignatures) {
    if (bytes.size() >= signature.offset + signature.magic.size() &&
        bytes.substr(signature.offset, signature.magic.size()) == signature.magic) {
      if (signature.offset == 8 && !bytes.starts_with("RIFF")) continue;
      return signature.mime;
    }
  }
  if (looks_like_html(bytes)) return "text/html";
  return std::nullopt;
}

struct ExtensionType {
  std::string_view extension;
  std::string_view mime;
};

constexpr std::array kExtensionTypes = {
    ExtensionType{"css", "text/css"},
    ExtensionType{"less", "text/css"},
    ExtensionType{"sass", "text/css"},
    ExtensionType{"styl", "text/css"},
    ExtensionType{"csv", "text/csv"},
    ExtensionType{"html", "text/html"},
    ExtensionType{"ico", "image/vnd.microsoft.icon"},
    ExtensionType{"js", "text/javascript"},
    ExtensionType{"mjs", "text/javascript"},
    ExtensionType{"json", "application/json"},
    ExtensionType{"jsonld", "application/ld+json"},
    ExtensionType{"mp4", "video/mp4"},
    ExtensionType{"bin", "application/octet-stream"},
    ExtensionType{"rtf", "application/rtf"},
    ExtensionType{"svg", "image/svg+xml"},
    ExtensionType{"txt", "text/plain"},
};

std::string_view by_extension(std::string_view path) {
  std::size_t name = path.find_last_of("/\\");
  std::string_view file = name == std::string_view::npos ? path : path.substr(name + 1);
  std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string_view extension = file.substr(dot + 1);
  for (const ExtensionType& type : kExtensionTypes) {
    if (type.extension == extension) return type.mime;
  }
  return "text/html";
}

}  // namespace

std::string_view mime_type_for(std::string_view path, std::string_view bytes) {
  if (path.ends_with(".svg")) return by_extension(path);
  auto sniffed = sniff(bytes);
  if (sniffed && *sniffed != "text/plain") return *sniffed;
  return by_extension(path);
}

}  // namespace quenlow::host::assets
