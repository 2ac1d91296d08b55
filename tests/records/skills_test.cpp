/*
 * Checks the records for skills and for generated cards. A SkillManifest is read from JSON and
 * turned into a SkillInfo, which fills in defaults before it is written for listing. CardsOutput
 * reads the model's cards and leaves absent details empty, while CardsMeta keeps a map of strings
 * and is written indented. As elsewhere, tables pair each input with its exact error text, empty
 * for success.
 */
#include "records/skills.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/error_text.h"

namespace quenlow::records {
namespace {

// These are the required fields without the enclosing braces, so that further members can be
// appended. Columns count bytes and 读 takes three, which makes this 65 bytes long, or 66 with the
// opening brace.
constexpr const char* kBase = R"("id":"pdf","name":"PDF","description":"读 PDF","version":"1.0.0")";

// A non-empty extra must begin with its own comma, since none is added here.
std::string manifest(const std::string& extra) {
  return std::string("{") + kBase + extra + "}";
}

TEST(SkillManifest, ReadsOrFails) {
  // The optional fields accept null, but modes must otherwise be a list of strings. The repeated
  // id shows how columns add up: 66 bytes, a comma and the 4 of "id" give 71. Text after the
  // closing brace is refused even on a new line, and the line number then moves on with the column
  // starting again at 1.
  const std::vector<ReadRow> rows = {
      {manifest(""), ""},
      {manifest(R"(,"modes":null,"icon":null)"), ""},
      {manifest(R"(,"platforms":["linux"],"modes":["code","chat"])"), ""},
      {manifest(R"(,"modes":"code")"),
       "invalid type: string \"code\", expected a sequence at line 1 column 81"},
      {manifest(R"(,"modes":["code",1])"),
       "invalid type: integer `1`, expected a string at line 1 column 84"},
      {R"({"id":"pdf","name":"PDF","description":"d"})",
       "missing field `version` at line 1 column 43"},
      {R"({"id":"pdf","name":"PDF","description":"d","version":1})",
       "invalid type: integer `1`, expected a string at line 1 column 54"},
      {manifest(R"(,"id":"x")"), "duplicate field `id` at line 1 column 71"},
      {manifest("") + "\n}", "trailing characters at line 2 column 1"},
      {"[]", "invalid length 0, expected struct SkillManifest with 8 elements at line 1 column 2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(error_text([&] { SkillManifest::deserialize(row.text); }), row.error);
  }
}

TEST(SkillInfo, ListedFromAManifest) {
  const auto bare = SkillManifest::deserialize(manifest(""));
  // Absent fields stay unset in the manifest; the defaults appear only in the SkillInfo built from
  // it.
  EXPECT_FALSE(bare.icon || bare.author || bare.visibility || bare.modes);
  // The second argument becomes enabled. A missing visibility is listed as "private" and missing
  // modes as an empty list, not null.
  EXPECT_EQ(SkillInfo::from_manifest(bare, true).serialize(),
            R"({"id":"pdf","name":"PDF","description":"读 PDF","version":"1.0.0","enabled":true,)"
            R"("installed":true,"visibility":"private","modes":[]})");

  const auto full = SkillManifest::deserialize(
      manifest(R"(,"icon":"📄","author":"q","visibility":"public","modes":["code","chat"])"));
  EXPECT_EQ(full.icon, "📄");
  EXPECT_EQ(full.author, "q");
  // Values given in the manifest replace the defaults, while icon and author do not appear in the
  // listing. Here installed is true although enabled is false.
  EXPECT_EQ(SkillInfo::from_manifest(full, false).serialize(),
            R"({"id":"pdf","name":"PDF","description":"读 PDF","version":"1.0.0","enabled":false,)"
            R"("installed":true,"visibility":"public","modes":["code","chat"]})");
}

TEST(CardsOutput, ReadsTheModelsCards) {
  // A card needs title and body, and one incomplete card rejects the whole answer, including the
  // good card before it. The other fields may be absent but not null, and an unknown key such as
  // tags is skipped.
  const std::vector<ReadRow> rows = {
      {"{}", ""},
      {R"({"cards":[]})", ""},
      {R"({"cards":null})", "invalid type: null, expected a sequence at line 1 column 13"},
      {R"({"cards":[{"title":"T","body":"B","tags":["x"]}]})", ""},
      {R"({"cards":[{"title":"T","body":"B"},{"title":"U"}]})",
       "missing field `body` at line 1 column 48"},
      {R"({"cards":[{"title":"T","body":"B","source":null}]})",
       "invalid type: null, expected a string at line 1 column 47"},
      {R"({"cards":[{"title":"T","body":"B","summary":3}]})",
       "invalid type: integer `3`, expected a string at line 1 column 45"},
      {R"({"cards":[{"body":"B"}]})", "missing field `title` at line 1 column 22"},
      {R"({"cards":["T"]})",
       "invalid type: string \"T\", expected struct GeneratedCard at line 1 column 13"},
      {"5", "invalid type: integer `5`, expected struct CardsOutput at line 1 column 1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(error_text([&] { CardsOutput::deserialize(row.text); }), row.error);
  }

  const auto output = CardsOutput::deserialize(
      R"({"cards":[{"title":"登录流程","body":"# 登录\n..."},)"
      R"({"slug":"db","title":"T","module":"m","category":"data","summary":"s","source":"src/db.rs","body":"b"}]})");
  // Stops here on a wrong count, because both cards are accessed by index below.
  ASSERT_EQ(output.cards.size(), 2u);
  const GeneratedCard& first = output.cards[0];
  EXPECT_EQ(first.title, "登录流程");
  EXPECT_EQ(first.body, "# 登录\n...");
  // Absent details are plain empty strings, so a card does not tell a missing slug from one given
  // as "".
  EXPECT_TRUE(first.slug.empty() && first.module.empty() && first.category.empty() &&
              first.summary.empty() && first.source.empty());
  EXPECT_EQ(output.cards[1].source, "src/db.rs");
  EXPECT_EQ(output.cards[1].category, "data");
}

TEST(CardsMeta, ReadsAndWritesIndented) {
  // The map itself is required, though it may be empty, and its values must be strings.
  const std::vector<ReadRow> rows = {
      {"{}", "missing field `generated` at line 1 column 2"},
      {R"({"generated":null})", "invalid type: null, expected a map at line 1 column 17"},
      {R"({"generated":{"a":1}})",
       "invalid type: integer `1`, expected a string at line 1 column 19"},
      {R"({"generated":{}})", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(error_text([&] { CardsMeta::deserialize(row.text); }), row.error);
  }

  // An empty map stays on one line even in the indented output.
  EXPECT_EQ(CardsMeta::deserialize(R"({"generated":{}})").serialize(), "{\n  \"generated\": {}\n}");
  const auto meta =
      CardsMeta::deserialize(R"({"generated":{"/w/b.rs":"1","/w/中.rs":"2","/w/b.rs":"3"}})");
  // Keys of the map are data, so a repeated path is no error and the later value wins: "3"
  // replaces "1". A repeated record field, such as id in a manifest, is refused instead.
  EXPECT_EQ(meta.generated.at("/w/b.rs"), "3");
  EXPECT_EQ(meta.serialize(),
            "{\n"
            "  \"generated\": {\n"
            "    \"/w/b.rs\": \"3\",\n"
            "    \"/w/中.rs\": \"2\"\n"
            "  }\n"
            "}");
}

}  // namespace
}  // namespace quenlow::records
