/*
 * Checks two option records, QuestOptions and ModelPrefs, each readable from a JSON object or from
 * an array in a fixed field order. Tables pair an input with the exact error text, where an empty
 * text means success, and separate tests look at the values obtained. The last test reads through
 * json::from_value instead of from text, where member order and some messages differ. Callers that
 * show these errors depend on the wording, so both routes are pinned.
 */
#include "records/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/error_text.h"
#include "support/json/json.h"

namespace quenlow::records {
namespace {

TEST(QuestOptions, ReadsOrFailsWithTheReadersText) {
  // The two flags are required and a missing one is named in field order, so {} reports
  // specEnabled first. The other fields accept null or absence, and unknown keys are skipped. A
  // repeated field fails as soon as its second key is read: 21 characters plus the 13 of
  // "specEnabled" give column 34. The array form must hold all 7 elements, with null for the unset
  // ones, and an eighth is reported as trailing characters where it starts.
  const std::vector<ReadRow> rows = {
      {"{}", "missing field `specEnabled` at line 1 column 2"},
      {R"({"specEnabled":true})", "missing field `goalEnabled` at line 1 column 20"},
      {R"({"goalEnabled":true})", "missing field `specEnabled` at line 1 column 20"},
      {R"({"specEnabled":false,"goalEnabled":false})", ""},
      {R"({"specEnabled":null,"goalEnabled":false})",
       "invalid type: null, expected a boolean at line 1 column 19"},
      {R"({"specEnabled":"true","goalEnabled":false})",
       "invalid type: string \"true\", expected a boolean at line 1 column 21"},
      {R"({"specEnabled":false,"goalEnabled":false,"teamMode":null,"mode":"code"})", ""},
      {R"({"specEnabled":false,"goalEnabled":false,"teamMode":1})",
       "invalid type: integer `1`, expected a string at line 1 column 53"},
      {R"({"specEnabled":false,"specEnabled":true,"goalEnabled":false})",
       "duplicate field `specEnabled` at line 1 column 34"},
      {R"([true,false,"experts","movie","","vocal","m"])", ""},
      {R"([true,false,null,null,null,null,null])", ""},
      {R"([true,false,"experts","movie","","vocal"])",
       "invalid length 6, expected struct QuestOptions with 7 elements at line 1 column 41"},
      {R"([true,false,null,null,null,null,null,null])", "trailing characters at line 1 column 38"},
      {R"("quest")",
       "invalid type: string \"quest\", expected struct QuestOptions at line 1 column 7"},
      {R"({"specEnabled":false,"goalEnabled":false} x)", "trailing characters at line 1 column 43"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(error_text([&] { QuestOptions::deserialize(row.text); }), row.error);
  }
}

TEST(QuestOptions, ObjectAndArrayFormsReadAlike) {
  // The object lists its keys in shuffled order while the array depends on position alone, so
  // swapping two fields of the same type in the reader shows up here.
  const auto object = QuestOptions::deserialize(
      R"({"musicModel":"m","videoSubMode":"movie","goalEnabled":false,"specEnabled":true,)"
      R"("teamMode":"experts","videoModel":"","musicSubMode":"vocal"})");
  const auto array = QuestOptions::deserialize(R"([true,false,"experts","movie","","vocal","m"])");
  for (const auto* quest : {&object, &array}) {
    EXPECT_TRUE(quest->spec_enabled);
    EXPECT_FALSE(quest->goal_enabled);
    EXPECT_EQ(quest->team_mode, "experts");
    EXPECT_EQ(quest->video_sub_mode, "movie");
    // An empty string counts as a given value and stays distinct from an absent one.
    EXPECT_EQ(quest->video_model, "");
    EXPECT_EQ(quest->music_sub_mode, "vocal");
    EXPECT_EQ(quest->music_model, "m");
  }
  const auto bare = QuestOptions::deserialize(R"({"specEnabled":false,"goalEnabled":false})");
  // These are presence tests on optionals, so even a present but empty string would make the check
  // fail.
  EXPECT_FALSE(bare.team_mode || bare.video_sub_mode || bare.video_model || bare.music_sub_mode ||
               bare.music_model);
}

TEST(ModelPrefs, ReadsOrFailsWithTheReadersText) {
  // No field is required here, so {} passes, but the array form still needs all 6 elements. The
  // token count covers the full unsigned 64-bit range. A fraction or exponent makes a number
  // floating point even if its value is whole, so 2.56e5 is refused and reported as `256000.0`.
  // Key case matters: "Streaming" is an unknown key, and its string value goes unchecked.
  const std::vector<ReadRow> rows = {
      {"{}", ""},
      {R"({"contextTokens":128000})", ""},
      {R"({"contextTokens":18446744073709551615})", ""},
      {R"({"contextTokens":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 19"},
      {R"({"contextTokens":128000.5})",
       "invalid type: floating point `128000.5`, expected u64 at line 1 column 25"},
      {R"({"contextTokens":256000.0})",
       "invalid type: floating point `256000.0`, expected u64 at line 1 column 25"},
      {R"({"contextTokens":2.56e5})",
       "invalid type: floating point `256000.0`, expected u64 at line 1 column 23"},
      {R"({"streaming":"true"})",
       "invalid type: string \"true\", expected a boolean at line 1 column 19"},
      {R"({"thinkingLevel":["high"]})",
       "invalid type: sequence, expected a string at line 1 column 17"},
      {R"({"temperature":{}})", "invalid type: map, expected f64 at line 1 column 15"},
      {R"({"Streaming":"yes","streaming":null,"thinkingLevel":null})", ""},
      {R"([true,256000,false,true,"medium",0.7])", ""},
      {R"([true,256000,false,true,"medium"])",
       "invalid length 5, expected struct ModelPrefs with 6 elements at line 1 column 33"},
      {"null", "invalid type: null, expected struct ModelPrefs at line 1 column 4"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(error_text([&] { ModelPrefs::deserialize(row.text); }), row.error);
  }
}

TEST(ModelPrefs, TakesValuesAsGiven) {
  const auto empty = ModelPrefs::deserialize("{}");
  // Presence is tested, not value, so a field defaulting to a stored false would slip past for the
  // flags. The test holds only that no optional reads as set to true in this expression for plain
  // flags and as filled for optionals.
  EXPECT_FALSE(empty.streaming || empty.context_tokens || empty.multimodal ||
               empty.thinking_enabled || empty.thinking_level || empty.temperature);

  const auto prefs = ModelPrefs::deserialize(
      R"({"temperature":1,"contextTokens":128000,"thinkingLevel":"high","multimodal":false})");
  // An integer is accepted where a floating point value is expected, so 1 becomes 1.0. The reverse
  // is refused for contextTokens.
  EXPECT_EQ(prefs.temperature, 1.0);
  EXPECT_EQ(prefs.context_tokens, 128000u);
  EXPECT_EQ(prefs.thinking_level, "high");
  // A given false is kept as a value, while the absent streaming on the next line holds nothing.
  EXPECT_EQ(prefs.multimodal, false);
  EXPECT_FALSE(prefs.streaming);

  EXPECT_EQ(ModelPrefs::deserialize(R"({"temperature":0.25})").temperature, 0.25);
}

// Command arguments arrive as a parsed value: its members are visited in ascending key order
// and the errors carry no place.
TEST(Options, ReadFromAParsedArgumentValue) {
  // Ascending key order decides which error wins: goalEnabled comes before teamMode, so "no" is
  // reported although 5 stands first in the text. A mistyped member is also reported ahead of the
  // missing specEnabled. With a parsed array the full length is known, so eight elements give
  // "invalid length 8" and not trailing characters.
  const std::vector<std::pair<std::string, std::string>> quest_rows = {
      {"{}", "missing field `specEnabled`"},
      {R"({"teamMode":5,"goalEnabled":"no"})", "invalid type: string \"no\", expected a boolean"},
      {R"([true,false,null,null,null,null])",
       "invalid length 6, expected struct QuestOptions with 7 elements"},
      {R"([true,false,null,null,null,null,null,null])",
       "invalid length 8, expected fewer elements in array"},
  };
  // A plain reference, not a structured binding: clang 14's lambdas cannot capture those.
  for (const auto& row : quest_rows) {
    const std::string& text = row.first;
    SCOPED_TRACE(text);
    EXPECT_EQ(error_text([&] { json::from_value<QuestOptions>(json::parse(text)); }), row.second);
  }
  EXPECT_EQ(
      error_text([&] {
        // Here contextTokens sorts before streaming, so 1.5 is the value reported even though
        // "true" is written first.
        json::from_value<ModelPrefs>(json::parse(R"({"streaming":"true","contextTokens":1.5})"));
      }),
      "invalid type: floating point `1.5`, expected u64");
  const auto prefs = json::from_value<ModelPrefs>(json::parse(R"({"contextTokens":64000})"));
  EXPECT_EQ(prefs.context_tokens, 64000u);
}

}  // namespace
}  // namespace quenlow::records
