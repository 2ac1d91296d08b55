// The run's answer as it grows over its replies: the text and reasoning shown so far (each
// reply's on a line of its own) and the parts of the assistant row the run stores, and the
// rows an ending makes of them. Used by the run's thread only.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "records/message_part.h"
#include "services/agent/run/model_reply.h"

namespace quenlow::services::agent {

// An assistant row to store: its parts and its searchable text.
struct AssistantRow {
  records::MessageParts parts;
  std::string searchable;
};

class CollectedAnswer {
 public:
  // A reply the run carries on from (cut off, calling tools, or final): its text and reasoning
  // join the answer and its row (reasoning first).
  void add_reply(const ModelReply& reply);
  // The same for a reply that is done with: its first text moves in rather than being copied.
  void add_reply(ModelReply&& reply);
  // What a reply had shown when the run was interrupted: its text and reasoning join the answer,
  // not the row's parts.
  void add_shown(const ModelReply& reply);
  // A part of the row of its own: a tool call's tool_use part, the memory recall.
  void add_part(records::MessagePart part);
  // Starts again empty (goal mode's evaluation round).
  void clear();
  // Hands the text over (for the run's result); the answer's text is empty afterwards.
  std::string take_text() { return std::exchange(text_, {}); }

  const std::string& text() const { return text_; }
  const std::string& reasoning() const { return reasoning_; }
  const records::MessageParts& parts() const { return parts_; }

  // The final answer's row: the parts, or one text part with `final_text` when there are none.
  AssistantRow final_row(const std::string& final_text) const;
  // The same, handing the parts over; the answer has no parts afterwards.
  AssistantRow take_final_row(const std::string& final_text);
  // An interrupted run's row: the text with "\n\n[Interrupted]" (empty when only reasoning
  // or tool calls arrived), then the reasoning, then the tool_use parts of the tools that ran;
  // none when none of these arrived.
  std::optional<AssistantRow> interrupted_row() const;
  // The row of a run that a newer send replaced before anything of its answer arrived: the
  // mark "[Interrupted]" alone, so the message it answers is not left without an answer.
  static AssistantRow replaced_row();
  // The turn-limit ending's row for `limit_text`.
  AssistantRow turn_limit_row(const std::string& limit_text) const;

 private:
  std::string text_;       // the replies' texts, one per line
  std::string reasoning_;  // their reasoning, the same way
  records::MessageParts parts_;
};

}  // namespace quenlow::services::agent
