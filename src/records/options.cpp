/*
 * Parses the two option records from JSON text, each through the field list its `json_record`
 * declares.
 */
#include "records/options.h"

#include "support/json/io.h"

namespace quenlow::records {

QuestOptions QuestOptions::deserialize(std::string_view text) {
  return json::read<QuestOptions>(text);
}

ModelPrefs ModelPrefs::deserialize(std::string_view text) {
  return json::read<ModelPrefs>(text);
}

}  // namespace quenlow::records
