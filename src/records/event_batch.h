// The events of one name that one piece of work makes (the lines of one read of a child's
// output), one per line as the event records say: their payloads are written end to end into one
// buffer from a template of the record with its line's text left open, and sent in one go, so the
// host takes its output's lock once for them and nothing is allocated per line.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/event_sink.h"

namespace quenlow::records {

// A record's payload with one text member's value left open: the text around the value is
// written once, from the record written with that member empty.
class PayloadTemplate {
 public:
  // `empty_json` is the record's JSON with the member `key` holding the empty text, found as the
  // first `"key":""` in it (an escaped text holds no such run: each of its quotes follows a
  // backslash).
  PayloadTemplate(std::string_view empty_json, std::string_view key);

  // Appends the payload with `text` as the member's value; false, with `out` as it was, when
  // `text` is not UTF-8. The text is checked and escaped in one pass.
  bool append_if_utf8(std::string& out, std::string_view text) const;
  // Appends the payload with `text` as the member's value, invalid UTF-8 written as U+FFFD.
  void append(std::string& out, std::string_view text) const;

 private:
  std::string before_;  // up to the value's opening quote
  std::string after_;   // after its closing quote
};

// The payloads of one event gathered for one sending through `emit`; past kMostBytes they are
// sent at once, so the memory a read's events take stays bounded however short its lines.
// Single thread.
class EventBatch {
 public:
  static constexpr std::size_t kMostBytes = 256 * 1024;

  // `emit` must outlive the batch.
  EventBatch(std::string_view event, const EventEmitter& emit) : event_(event), emit_(emit) {}

  // The buffer the next payload is appended to; end_payload() closes it.
  std::string& text() { return text_; }
  void end_payload();
  bool empty() const { return ends_.empty(); }

  // Sends every payload gathered (one event each, in order) and empties the batch; a failure to
  // send is ignored.
  void send();

 private:
  std::string_view event_;
  const EventEmitter& emit_;
  std::string text_;               // the payloads end to end; its memory is kept from send to send
  std::vector<std::size_t> ends_;  // where each payload ends in text_
  std::vector<std::string_view> views_;
};

}  // namespace quenlow::records
