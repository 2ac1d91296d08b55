/*
 * Reads skill manifests, card answers and card records from JSON and writes list entries and
 * records back, with the field tables in the header deciding the keys.
 */
#include "records/skills.h"

#include "support/json/io.h"

namespace quenlow::records {

SkillManifest SkillManifest::deserialize(std::string_view text) {
  return json::read<SkillManifest>(text);
}

SkillInfo SkillInfo::from_manifest(const SkillManifest& manifest, bool enabled) {
  // The values are matched by position, so they must follow SkillInfo's member order; the bare
  // true is `installed`.
  return {manifest.id,
          manifest.name,
          manifest.description,
          manifest.version,
          enabled,
          true,
          manifest.visibility.value_or("private"),
          manifest.modes.value_or(std::vector<std::string>{})};
}

std::string SkillInfo::serialize() const {
  return json::write(*this);
}

CardsOutput CardsOutput::deserialize(std::string_view text) {
  return json::read<CardsOutput>(text);
}

CardsMeta CardsMeta::deserialize(std::string_view text) {
  return json::read<CardsMeta>(text);
}

std::string CardsMeta::serialize() const {
  return json::write(*this, json::Style::kIndented);
}

}  // namespace quenlow::records
