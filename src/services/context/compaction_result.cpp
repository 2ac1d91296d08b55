#include "services/context/compaction_result.h"

#include <nlohmann/json.hpp>

#include "support/json/json.h"

namespace quenlow::services::context {

json::Value context_compacted_payload(std::string_view chat_id, const CompactionResult& result) {
  json::Value payload = json::to_value(result);
  payload["chat_id"] = std::string(chat_id);
  return payload;
}

}  // namespace quenlow::services::context
