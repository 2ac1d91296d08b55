/*
 * Repacks a result and its chat id into the event record; the values are matched by position, so
 * their order must follow the record's fields.
 */
#include "services/context/compaction_result.h"

namespace quenlow::services::context {

records::ContextCompactedEvent context_compacted_event(std::string_view chat_id,
                                                       const CompactionResult& result) {
  return {result.is_auto, std::string(chat_id), result.error,          result.freed_percent,
          result.kind,    result.new_tokens,    result.original_tokens};
}

}  // namespace quenlow::services::context
