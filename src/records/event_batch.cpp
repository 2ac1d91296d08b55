/*
 * Builds event payloads by copying fixed JSON text around one escaped value, and gathers payloads
 * in one buffer that is cut at the recorded ends when sent.
 */
#include "records/event_batch.h"

#include "support/json/writer.h"

namespace quenlow::records {

PayloadTemplate::PayloadTemplate(std::string_view empty_json, std::string_view key) {
  const std::string member = "\"" + std::string(key) + "\":";
  // Offset of the value's opening quote. For `{"line":""}` and key `line`, find gives 1 and
  // `member` is 7 long, so this is 8: `before_` becomes `{"line":` and `after_` becomes `}`.
  const std::size_t value = empty_json.find(member + "\"\"") + member.size();
  before_ = empty_json.substr(0, value);
  after_ = empty_json.substr(value + 2);
}

bool PayloadTemplate::append_if_utf8(std::string& out, std::string_view text) const {
  const std::size_t start = out.size();
  out += before_;
  if (!json::append_string_if_utf8(out, text)) {
    // Takes back `before_` and any part of the text already written, leaving earlier payloads in
    // `out` intact.
    out.resize(start);
    return false;
  }
  out += after_;
  return true;
}

void PayloadTemplate::append(std::string& out, std::string_view text) const {
  out += before_;
  json::append_string(out, text);
  out += after_;
}

void EventBatch::end_payload() {
  ends_.push_back(text_.size());
  if (text_.size() >= kMostBytes) send();
}

void EventBatch::send() {
  if (ends_.empty()) return;
  views_.clear();
  std::size_t start = 0;
  for (std::size_t end : ends_) {
    // Views are cut only now that `text_` has stopped growing; growth could move the buffer and
    // leave them dangling.
    views_.push_back(std::string_view(text_).substr(start, end - start));
    start = end;
  }
  emit_events(emit_, event_, views_);
  text_.clear();
  ends_.clear();
}

}  // namespace quenlow::records
