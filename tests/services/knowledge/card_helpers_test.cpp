// The rules of knowledge generation: changed files, batches, fences, source matches, card
// names and card text.
#include "services/knowledge/card_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json/io.h"

namespace quenlow::services::knowledge {
namespace {

// Every file gets the same mtime and a content of exactly sizes[i] bytes, so within a case only
// the size can decide how files are batched.
std::vector<WorkspaceFile> files_of_sizes(const std::vector<std::size_t>& sizes) {
  std::vector<WorkspaceFile> files;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    files.push_back({"/ws/f" + std::to_string(i), "1", std::string(sizes[i], 'x')});
  }
  return files;
}

// The result points into the caller's vector, which must outlive it and must not grow meanwhile.
// The loop variable has to be a reference: with a copy, each stored address would be that of a
// dead local.
FileRefs refs(const std::vector<WorkspaceFile>& files) {
  FileRefs all;
  for (const WorkspaceFile& file : files) all.push_back(&file);
  return all;
}

// The batches as the indices of their files.
std::vector<std::vector<std::size_t>> batch_indices(const std::vector<WorkspaceFile>& files) {
  std::vector<std::vector<std::size_t>> indices;
  // Batches carry the pointers they were given, so subtracting files.data() turns each one back
  // into its index. Copies of the files would make that subtraction meaningless.
  for (const FileRefs& batch : batch_card_sources(refs(files))) {
    std::vector<std::size_t> one;
    for (const WorkspaceFile* file : batch)
      one.push_back(static_cast<std::size_t>(file - files.data()));
    indices.push_back(one);
  }
  return indices;
}

// `expected` has one inner list per batch, holding indices into `sizes`.
struct BatchCase {
  std::string name;
  std::vector<std::size_t> sizes;
  std::vector<std::vector<std::size_t>> expected;
};

class Batches : public ::testing::TestWithParam<BatchCase> {};

TEST_P(Batches, GroupFilesByTheirCappedWeight) {
  EXPECT_EQ(batch_indices(files_of_sizes(GetParam().sizes)), GetParam().expected);
}

// The first row fills a batch with 30000 + 10000 = 40000 bytes, and a single further byte has to
// open the next one. In the third row the empty file opens the batch and the 50000-byte file still
// joins it, which works only because a file's weight is capped at what a full batch holds. The
// last empty file weighs nothing and fits even then.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Batches,
    ::testing::Values(BatchCase{"ExactlyFull", {30000, 10000, 1}, {{0, 1}, {2}}},
                      BatchCase{"LargeFileAlone", {50000, 10}, {{0}, {1}}},
                      BatchCase{"EmptyFilesJoinAFullOne", {0, 50000, 0}, {{0, 1, 2}}},
                      BatchCase{"SmallOnesTogether", {10, 20, 30}, {{0, 1, 2}}},
                      BatchCase{"None", {}, {}}),
    [](const auto& row) { return row.param.name; });

TEST(ChangedFiles, NewOrRestampedFilesNeedCards) {
  const std::vector<WorkspaceFile> files{
      {"/ws/a", "10", "a"}, {"/ws/b", "20", "b"}, {"/ws/c", "", "c"}};
  // With no record of earlier cards, all three files count as changed.
  EXPECT_EQ(changed_files(files, {}).size(), 3U);
  // The second argument maps a path to the mtime its card was made from. /ws/a matches and drops
  // out, while /ws/b has 20 against a recorded 21. /ws/c has no record, and its empty mtime must
  // not be taken for a match with that absence. The record of /gone, which is not among the files,
  // adds nothing.
  const FileRefs changed = changed_files(files, {{"/ws/a", "10"}, {"/ws/b", "21"}, {"/gone", "1"}});
  ASSERT_EQ(changed.size(), 2U);
  EXPECT_EQ(changed[0]->path, "/ws/b");
  EXPECT_EQ(changed[1]->path, "/ws/c");
}

TEST(FileStamps, PathMtimeAndByteSize) {
  // The content has five characters but six bytes, since é takes two in UTF-8; the stamp must hold
  // the byte count.
  const std::vector<WorkspaceFile> files{{"/ws/a", "10", "héllo"}};
  EXPECT_EQ(records::FileStamp::serialize_list(file_stamps(files)),
            "[\n  {\n    \"path\": \"/ws/a\",\n    \"mtime\": \"10\",\n    \"size\": 6\n  }\n]");
  EXPECT_EQ(records::FileStamp::serialize_list(file_stamps({})), "[]");
}

struct FenceCase {
  std::string name;
  std::string text;
  std::string expected;
};

class Fences : public ::testing::TestWithParam<FenceCase> {};

TEST_P(Fences, LoseOneOpeningAndTheClosingBackticks) {
  EXPECT_EQ(strip_markdown_fence(GetParam().text), GetParam().expected);
}

// The tags markdown and md go away with the opening backticks, but json stays as the first line,
// so whoever parses a card answer has to get past it. The whitespace around the answer and around
// the fenced text is trimmed, and an answer without a fence is only trimmed.
INSTANTIATE_TEST_SUITE_P(
    Answers, Fences,
    ::testing::Values(FenceCase{"Markdown", "  ```markdown\n# 概览\n```  ", "# 概览"},
                      FenceCase{"Md", "```md\ntext```", "text"},
                      FenceCase{"JsonKeepsItsTag", "```json\n{}\n```", "json\n{}"},
                      FenceCase{"Bare", "```\n{\"cards\":[]}\n```", "{\"cards\":[]}"},
                      FenceCase{"NoFence", "  plain \n", "plain"},
                      FenceCase{"OnlyBackticks", "``````", ""}),
    [](const auto& row) { return row.param.name; });

TEST(MatchCardSource, SuffixAsItIsOrWithSlashes) {
  // Order matters here: where several paths end in the source, the first file of the batch wins.
  const std::vector<WorkspaceFile> files{{"/ws/data.md", "1", "x"},
                                         {"/ws/docs/guide.md", "2", "y"}};
  const FileRefs batch = refs(files);
  // Turns the null of a failed match into a word that can be compared with the paths.
  const auto path_of = [&](std::string_view source) {
    const WorkspaceFile* file = match_card_source(batch, source);
    return file ? file->path : std::string("none");
  };
  EXPECT_EQ(path_of("docs\\guide.md"), "/ws/docs/guide.md");
  EXPECT_EQ(path_of("guide.md"), "/ws/docs/guide.md");
  EXPECT_EQ(path_of("a.md"), "/ws/data.md");  // a plain suffix test
  // Every path ends in the empty string, so an empty source falls to the first file.
  EXPECT_EQ(path_of(""), "/ws/data.md");
  EXPECT_EQ(path_of("Guide.md"), "none");
  const std::vector<WorkspaceFile> windows{{"C:\\ws\\src\\main.rs", "1", "x"}};
  EXPECT_EQ(match_card_source(refs(windows), "src/main.rs"), &windows[0]);
}

// An `expected` of nullopt means that neither the slug nor the title leaves a usable character,
// and the caller has to find a name elsewhere.
struct SlugCase {
  std::string name;
  std::string slug;
  std::string title;
  std::optional<std::string> expected;
};

class Slugs : public ::testing::TestWithParam<SlugCase> {};

TEST_P(Slugs, NameTheCardFile) {
  EXPECT_EQ(card_slug_stem(GetParam().slug, GetParam().title), GetParam().expected);
}

// Each blank becomes one hyphen without merging, so two blanks give a--b, and the ideographic
// space U+3000 counts as a blank too. Underscores stay, dots and Chinese characters are dropped,
// and hyphens at the ends are trimmed. The title is used only when nothing of the slug is left.
INSTANTIATE_TEST_SUITE_P(
    Names, Slugs,
    ::testing::Values(SlugCase{"Blank", "Auth Flow", "", "Auth-Flow"},
                      SlugCase{"DotsDropped", " auth_flow.beta ", "", "auth_flowbeta"},
                      SlugCase{"RunsKept", "a  b", "", "a--b"},
                      SlugCase{"HyphensTrimmed", "--x--", "", "x"},
                      SlugCase{"IdeographicSpace", "a\u3000b", "", "a-b"},
                      SlugCase{"ChineseSlugTakesTheTitle", "认证流程", "Login", "Login"},
                      SlugCase{"BlankSlugTakesTheTitle", "  ", "Data Model", "Data-Model"},
                      SlugCase{"NothingLeft", "认证流程", "登录", std::nullopt},
                      SlugCase{"Empty", "", "", std::nullopt}),
    [](const auto& row) { return row.param.name; });

TEST(FallbackSlugs, AreUniqueWithinAGeneration) {
  std::int64_t now = 1700000000000;
  // The clock is captured by reference, so the test moves it by changing `now`.
  FallbackSlugs slugs([&now] { return now; });
  EXPECT_EQ(slugs.next(), "card-1700000000000");
  EXPECT_EQ(slugs.next(), "card-1700000000000-2");
  EXPECT_EQ(slugs.next(), "card-1700000000000-3");
  // The suffix only tells apart names made at the same clock reading; a new reading starts again
  // without one.
  now += 1;
  EXPECT_EQ(slugs.next(), "card-1700000000001");
}

// A line break inside a value would end its front matter line and let the rest pass for another
// key. Each break becomes one space, with \r\n counting as a single break, and the ends are
// trimmed.
TEST(CardFileText, FrontMatterValuesStayOnTheirLines) {
  records::GeneratedCard card;
  card.title = " Two\nlines ";
  card.module = "m\r\nn";
  card.category = "c\rd";
  card.summary = "first\nsecond";
  card.source = " src/a.rs ";
  card.body = "\n# Body\n\ntext\n";
  EXPECT_EQ(card_file_text(card),
            "---\ntitle: Two lines\nmodule: m n\ncategory: c d\nsummary: first second\n"
            "source: src/a.rs\n---\n\n# Body\n\ntext");
}

TEST(CutToBytes, NeverSplitsACharacter) {
  // 中 takes three bytes, so the text has five. A cut at 4 would fall inside the character and
  // moves back to byte 2, while a limit of 5 keeps it whole.
  EXPECT_EQ(cut_to_bytes("ab中", 4), "ab");
  EXPECT_EQ(cut_to_bytes("ab中", 5), "ab中");
  EXPECT_EQ(cut_to_bytes("abc", 10), "abc");
}

}  // namespace
}  // namespace quenlow::services::knowledge
