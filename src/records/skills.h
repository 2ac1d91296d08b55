// Skill manifests and the skill list's entries; the model's knowledge cards and the knowledge
// generation's record of the files cards were made from. Keys are the field names.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/record.h"

namespace quenlow::records {

// A skill's `manifest.json`; read only.
struct SkillManifest {
  std::string id;
  std::string name;
  std::string description;
  std::string version;
  std::optional<std::string> icon;
  std::optional<std::string> author;
  std::optional<std::string> visibility;
  std::optional<std::vector<std::string>> modes;

  // Throws json::Error.
  static SkillManifest deserialize(std::string_view text);

  static constexpr auto json_record() {
    return json::record("SkillManifest", json::field("id", &SkillManifest::id),
                        json::field("name", &SkillManifest::name),
                        json::field("description", &SkillManifest::description),
                        json::field("version", &SkillManifest::version),
                        json::field("icon", &SkillManifest::icon),
                        json::field("author", &SkillManifest::author),
                        json::field("visibility", &SkillManifest::visibility),
                        json::field("modes", &SkillManifest::modes));
  }
};

// One skill of the front end's skill list; written only.
struct SkillInfo {
  std::string id;
  std::string name;
  std::string description;
  std::string version;
  bool enabled = true;
  bool installed = true;
  std::string visibility;
  std::vector<std::string> modes;

  // The entry of a loaded skill: "private" without a visibility, [] without modes.
  static SkillInfo from_manifest(const SkillManifest& manifest, bool enabled);
  // Compact JSON.
  std::string serialize() const;

  static constexpr auto json_record() {
    return json::record(
        "SkillInfo", json::field("id", &SkillInfo::id), json::field("name", &SkillInfo::name),
        json::field("description", &SkillInfo::description),
        json::field("version", &SkillInfo::version), json::field("enabled", &SkillInfo::enabled),
        json::field("installed", &SkillInfo::installed),
        json::field("visibility", &SkillInfo::visibility), json::field("modes", &SkillInfo::modes));
  }
};

// One knowledge card as the model gives it; read only, as an element of `CardsOutput`.
struct GeneratedCard {
  std::string slug;
  std::string title;
  std::string module;
  std::string category;
  std::string summary;
  std::string source;
  std::string body;

  static constexpr auto json_record() {
    return json::record("GeneratedCard",
                        json::field("slug", &GeneratedCard::slug, json::kDefaulted),
                        json::field("title", &GeneratedCard::title),
                        json::field("module", &GeneratedCard::module, json::kDefaulted),
                        json::field("category", &GeneratedCard::category, json::kDefaulted),
                        json::field("summary", &GeneratedCard::summary, json::kDefaulted),
                        json::field("source", &GeneratedCard::source, json::kDefaulted),
                        json::field("body", &GeneratedCard::body));
  }
};

// The model's answer for one batch of files; read only. One bad card fails the whole answer.
struct CardsOutput {
  std::vector<GeneratedCard> cards;

  // Throws json::Error.
  static CardsOutput deserialize(std::string_view text);

  static constexpr auto json_record() {
    return json::record("CardsOutput", json::field("cards", &CardsOutput::cards, json::kDefaulted));
  }
};

// The files cards were made from: path to the modification-time text recorded then.
struct CardsMeta {
  std::map<std::string, std::string> generated;

  // Throws json::Error.
  static CardsMeta deserialize(std::string_view text);
  // The indented form, no line break at the end.
  std::string serialize() const;

  static constexpr auto json_record() {
    return json::record("CardsMeta", json::field("generated", &CardsMeta::generated));
  }
};

}  // namespace quenlow::records
