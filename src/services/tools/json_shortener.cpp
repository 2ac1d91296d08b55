/*
 * Copies JSON text byte by byte while tracking just enough syntax to shorten it: whether the byte
 * is inside a string or an escape, and which containers are open. Each byte that is not skipped
 * goes from feed through take to the string or escape handler, and whatever reaches the copy
 * passes emit, which holds back dropped elements and enforces the size limit. The state lives
 * between calls, so a piece may end anywhere, even inside an escape; clear must come before
 * another text.
 */
#include "services/tools/json_shortener.h"

namespace quenlow::services::tools {
namespace {

unsigned hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return 0;
}

bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

bool JsonShortener::keeps_whole(std::string_view text) const {
  // A string is cut only past string_cap_ bytes of its own, an array only at its array_cap_-th
  // comma outside strings; the copy never passes the text's size.
  if (text.size() > string_cap_ || text.size() > copy_cap_) return false;
  // Commas inside strings count too, so the answer may be a needless false but not a wrong true.
  std::size_t commas = 0;
  for (std::size_t at = text.find(','); at != std::string_view::npos; at = text.find(',', at + 1)) {
    if (++commas >= array_cap_) return false;
  }
  return true;
}

void JsonShortener::feed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (in_string_ && string_cut_ && escape_left_ == 0) {
      // A cut string's rest passes unread up to its next quote or backslash.
      i = bytes.find_first_of("\"\\", i);
      if (i == std::string_view::npos) return;
    }
    take(bytes[i]);
  }
}

void JsonShortener::clear() {
  copy_.clear();
  // Gives back a buffer that grew past 1 MiB, while smaller ones are reused for the next text.
  if (copy_.capacity() > (std::size_t{1} << 20)) copy_.shrink_to_fit();
  overflowed_ = false;
  commas_.clear();
  dropping_from_ = 0;
  in_string_ = false;
  escape_left_ = 0;
  escape_letter_ = false;
  after_high_surrogate_ = false;
  string_cut_ = false;
}

void JsonShortener::take(char c) {
  if (in_string_) {
    take_in_string(c);
    return;
  }
  switch (c) {
    case '"':
      in_string_ = true;
      string_bytes_ = 0;
      string_cut_ = false;
      after_high_surrogate_ = false;
      break;
    case '[':
      commas_.push_back(0);
      break;
    case '{':
      commas_.push_back(-1);
      break;
    case ']':
    case '}':
      if (!commas_.empty()) {
        // Dropping ends before the emit below, so the array's own bracket is kept: with array_cap_
        // 2, [1,2,3] becomes [1,2]. A deeper array or object closing inside the dropped part has a
        // larger depth and changes nothing.
        if (dropping_from_ == commas_.size()) dropping_from_ = 0;
        commas_.pop_back();
      }
      break;
    case ',':
      if (!commas_.empty() && commas_.back() >= 0 && dropping_from_ == 0 &&
          static_cast<std::size_t>(++commas_.back()) >= array_cap_) {
        dropping_from_ = commas_.size();  // this comma and the elements after it
      }
      break;
    default:
      break;
  }
  emit(c);
}

void JsonShortener::take_in_string(char c) {
  if (escape_left_ > 0) {
    take_escape(c);
    return;
  }
  if (c == '"') {
    if (string_cut_) {
      // Goes straight to emit, as keep discards everything once the string is cut.
      for (char mark : kCutMark) emit(mark);
    }
    in_string_ = false;
    emit(c);
    return;
  }
  const bool pair_half = after_high_surrogate_ && c == '\\';
  after_high_surrogate_ = false;
  if (!string_cut_ && string_bytes_ >= string_cap_ && !is_continuation(c) && !pair_half) {
    string_cut_ = true;
  }
  // Escapes are followed even in a cut string; otherwise the quote of \" would be taken for its
  // end.
  if (c == '\\') {
    escape_left_ = 1;
    escape_letter_ = true;
  }
  keep(c);
}

void JsonShortener::take_escape(char c) {
  --escape_left_;
  if (escape_letter_) {
    escape_letter_ = false;
    if (c == 'u') {
      escape_left_ = 4;
      hex_ = 0;
    }
  } else {
    hex_ = hex_ * 16 + hex_value(c);
    if (escape_left_ == 0) after_high_surrogate_ = hex_ >= 0xD800 && hex_ < 0xDC00;
  }
  keep(c);
}

void JsonShortener::keep(char c) {
  if (string_cut_) return;
  emit(c);
  ++string_bytes_;
}

void JsonShortener::emit(char c) {
  if (dropping_from_ != 0 || overflowed_) return;
  copy_.push_back(c);
  if (copy_.size() > copy_cap_) {
    // The flag stays set until clear, so later bytes cannot start a new copy from the middle of
    // the text.
    overflowed_ = true;
    copy_.clear();
  }
}

}  // namespace quenlow::services::tools
