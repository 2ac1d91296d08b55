#include "services/context/regular_file.h"

#include <utility>

#include "support/file/read_file.h"
#include "support/text/utf8.h"

namespace quenlow::services::context {
namespace {

constexpr std::size_t kMaxContinuationBytes = 3;

bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

}  // namespace

std::optional<std::string> read_regular_text(const std::filesystem::path& path,
                                             std::optional<std::size_t> max_bytes) {
  // One byte past the limit tells whether the file goes on and whether the cut falls inside a
  // character.
  file::FileRead read = file::read_file(path, {}, max_bytes ? *max_bytes + 1 : file::kWholeFile);
  if (!read) return std::nullopt;
  std::string& text = read.bytes;
  if (max_bytes && text.size() > *max_bytes) {
    std::size_t cut = *max_bytes;
    for (std::size_t moved = 0;
         cut > 0 && moved < kMaxContinuationBytes && is_continuation(text[cut]); ++moved) {
      --cut;
    }
    if (is_continuation(text[cut])) return std::nullopt;  // no character starts near the mark
    text.resize(cut);
  }
  if (!text::is_valid_utf8(text)) return std::nullopt;
  return std::move(text);
}

}  // namespace quenlow::services::context
