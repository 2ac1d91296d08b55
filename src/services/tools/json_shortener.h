// A bounded copy of one JSON text that arrives in pieces: of every string only its first bytes
// are kept, of every array only its first elements, so a message of any length costs a few
// megabytes at most and its copy is still JSON when the text was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::services::tools {

class JsonShortener {
 public:
  // What a cut string ends with in the copy: U+FFFF, a noncharacter no text holds.
  static constexpr std::string_view kCutMark = "\\uFFFF";

  // Strings are cut after `string_cap` bytes of their JSON text (before a character or an
  // escape, then kCutMark), arrays after `array_cap` elements; a copy past `copy_cap` bytes is
  // given up (overflowed()).
  JsonShortener(std::size_t string_cap, std::size_t array_cap, std::size_t copy_cap)
      : string_cap_(string_cap), array_cap_(array_cap), copy_cap_(copy_cap) {}

  // Whether the copy of `text`, fed whole, would be `text` itself: it is too short for any string
  // to reach the cap and has too few commas for any array to. Cheap: the caller can then use
  // `text` and skip feeding it.
  bool keeps_whole(std::string_view text) const;

  // The next piece of the text.
  void feed(std::string_view bytes);
  // The copy so far (empty once overflowed).
  const std::string& copy() const { return copy_; }
  bool overflowed() const { return overflowed_; }
  // Ready for the next text.
  void clear();

 private:
  void take(char c);
  void take_in_string(char c);
  void take_escape(char c);
  void keep(char c);
  void emit(char c);

  const std::size_t string_cap_;
  const std::size_t array_cap_;
  const std::size_t copy_cap_;
  std::string copy_;
  bool overflowed_ = false;
  // Per open container: its commas so far, or -1 for an object.
  std::vector<long long> commas_;
  // While the elements of an array past the cap pass: the depth of that array, else 0.
  std::size_t dropping_from_ = 0;
  bool in_string_ = false;
  int escape_left_ = 0;                // bytes of the current escape still to come
  bool escape_letter_ = false;         // the next byte is the letter after a backslash
  unsigned hex_ = 0;                   // the \uXXXX value read so far
  bool after_high_surrogate_ = false;  // its low half must not be cut off
  std::size_t string_bytes_ = 0;       // of the current string, kept so far
  bool string_cut_ = false;            // the rest of the current string is dropped
};

}  // namespace quenlow::services::tools
