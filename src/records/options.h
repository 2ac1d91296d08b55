// The mode options and model preferences that travel with every sent message. Read only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/json/record.h"

namespace quenlow::records {

// The message's mode options, under the argument key `quest`; camelCase keys.
struct QuestOptions {
  bool spec_enabled = false;
  bool goal_enabled = false;
  std::optional<std::string> team_mode;       // "agent" or "experts"
  std::optional<std::string> video_sub_mode;  // "single", "shortdrama", "movie", "shortform"
  std::optional<std::string> video_model;
  std::optional<std::string> music_sub_mode;  // "vocal" or "instrumental"
  std::optional<std::string> music_model;

  // Reads an object (specEnabled and goalEnabled required) or the 7-element array;
  // throws json::Error.
  static QuestOptions deserialize(std::string_view text);

  static constexpr auto json_record() {
    return json::record("QuestOptions", json::field("specEnabled", &QuestOptions::spec_enabled),
                        json::field("goalEnabled", &QuestOptions::goal_enabled),
                        json::field("teamMode", &QuestOptions::team_mode),
                        json::field("videoSubMode", &QuestOptions::video_sub_mode),
                        json::field("videoModel", &QuestOptions::video_model),
                        json::field("musicSubMode", &QuestOptions::music_sub_mode),
                        json::field("musicModel", &QuestOptions::music_model));
  }
};

// The user's preferences for the selected model, under the argument key `modelPrefs`;
// camelCase keys, every one optional.
struct ModelPrefs {
  std::optional<bool> streaming;
  std::optional<std::uint64_t> context_tokens;
  std::optional<bool> multimodal;
  std::optional<bool> thinking_enabled;
  std::optional<std::string> thinking_level;  // "low", "medium" or "high"
  std::optional<double> temperature;

  // Reads an object or the 6-element array; throws json::Error.
  static ModelPrefs deserialize(std::string_view text);

  static constexpr auto json_record() {
    return json::record("ModelPrefs", json::field("streaming", &ModelPrefs::streaming),
                        json::field("contextTokens", &ModelPrefs::context_tokens),
                        json::field("multimodal", &ModelPrefs::multimodal),
                        json::field("thinkingEnabled", &ModelPrefs::thinking_enabled),
                        json::field("thinkingLevel", &ModelPrefs::thinking_level),
                        json::field("temperature", &ModelPrefs::temperature));
  }
};

}  // namespace quenlow::records
