// The strict reader of JSON text: exactly one value, only JSON white space around it,
// at most 127 levels of nesting, integers and floats kept apart.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/reader.h"

namespace quenlow::json {

// What a key given twice in one object does: the last one wins (generic values), or the read
// fails with "duplicate key `k`" (messages from outside, where the two could be read apart).
enum class DuplicateKeys { kLastWins, kRefuse };

// Reads from a text that must outlive the reader. Errors carry the line and column
// (in bytes) where the text stopped making sense.
class TextReader final : public Reader {
 public:
  explicit TextReader(std::string_view text, DuplicateKeys duplicates = DuplicateKeys::kLastWins)
      : text_(text), refuse_duplicates_(duplicates == DuplicateKeys::kRefuse) {}

  Kind peek() override;
  void read_null() override;
  bool read_bool() override;
  Number read_number() override;
  std::string read_string() override;
  void begin_array() override;
  bool next_element() override;
  void end_array() override;
  void begin_object() override;
  std::optional<std::string_view> next_key() override;
  void end_object() override;
  void skip() override;
  Value read_value() override;

  // Where reading stands in the text: after next_element() the start of that element, after a
  // value has been consumed the byte just past it.
  std::size_t offset() const { return pos_; }
  // Fails with "trailing characters" unless only white space is left.
  void finish();
  // The whole text as one generic value.
  Value parse_document();

 protected:
  Error error_here(const std::string& message) const override;

 private:
  Error error_at(std::size_t offset, const std::string& message) const;
  [[noreturn]] void fail_peek(const std::string& message);  // at the next, unconsumed byte
  bool at_end() const { return pos_ >= text_.size(); }
  unsigned char byte() const { return static_cast<unsigned char>(text_[pos_]); }
  void skip_whitespace();
  void take_colon();
  void enter();
  void leave() { ++remaining_depth_; }
  void expect_ident(std::string_view rest);
  Number scan_number();
  // Decodes the string at pos_ (on its opening quote); the view points into the text or scratch.
  std::string_view scan_string(std::string& scratch);
  void scan_escape(std::string& scratch);
  unsigned scan_hex4();
  Value parse_value();

  std::string_view text_;
  std::size_t pos_ = 0;
  int remaining_depth_ = 128;
  std::vector<bool> first_;     // per open container: no member read yet
  bool colon_pending_ = false;  // a key was read; its ':' comes before the value
  bool number_cached_ = false;
  Number cached_number_;
  std::size_t cached_number_end_ = 0;
  std::string key_scratch_;
  std::string string_scratch_;
  bool refuse_duplicates_;
  std::vector<std::set<std::string, std::less<>>> object_keys_;  // per open object, when refusing
};

}  // namespace quenlow::json
