// Reads records from an already-parsed generic value, with the same checks and error texts
// as the text reader but without a place.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "support/json/reader.h"

namespace quenlow::json {

// Reads from a value that must outlive the reader.
class ValueReader final : public Reader {
 public:
  explicit ValueReader(const Value& root) : current_(&root) {}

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

 protected:
  Error error_here(const std::string& message) const override;

 private:
  struct Frame {
    const Value* container;
    std::size_t next;  // index of the next element, or of the next member in members_
    std::size_t end;
    std::size_t base;  // members_ size before this object's members
  };
  const Value& take();

  const Value* current_;  // the value the next call reads
  std::vector<Frame> frames_;
  std::vector<std::pair<const std::string*, const Value*>> members_;  // of the open objects
};

}  // namespace quenlow::json
