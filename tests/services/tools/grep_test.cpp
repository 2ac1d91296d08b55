/*
 * Checks text search with ripgrep from its parts up to the whole tool: reading the arguments,
 * building the command line, finding the program, reading its JSON output and wording the result.
 * Output arrives in pieces at MatchCollector, which splits it into lines, keeps the first hundred
 * matches and counts the rest; grep_result_text then turns that state and the error output into
 * the answer. Several tests compare the direct reading of a line with a slower reference built on
 * the JSON library's tree, over one shared list of odd lines. The last group runs the real
 * ripgrep, so it needs rg to be installed.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "services/tools/json_shortener.h"
#include "services/tools/ripgrep.h"
#include "services/tools/tool_args.h"
#include "services/tools/tool_fixture.h"
#include "support/json/io.h"
#include "support/json/lookup.h"
#include "support/text/utf8.h"

namespace quenlow::services::tools {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Binary mode matters here, since some tests search files with CRLF line ends.
void write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

void write_program(const fs::path& path) {
  write(path, "#!/bin/sh\n");
  // A newly written file has no execute permission, so it is added here to make the script a
  // runnable program.
  fs::permissions(path, fs::perms::owner_all);
}

// Builds a match message in ripgrep's shape, but with sorted keys: the library writes "data"
// before "type". These lines therefore do not start with {"type":" and miss the shortcut that
// looks for that prefix. The text must be valid UTF-8, as dump throws otherwise; tests that need
// bad bytes write the JSON by hand.
std::string match_line(const std::string& path, int line, const std::string& text) {
  return Json{
      {"type", "match"},
      {"data", {{"path", {{"text", path}}}, {"lines", {{"text", text}}}, {"line_number", line}}}}
      .dump();
}

TEST(ReadGrepArgs, DefaultsAndKinds) {
  GrepArgs args = read_grep_args({{"pattern", "x"}}, "/ws");
  EXPECT_EQ(args.path, "/ws");
  EXPECT_EQ(args.max_count, 100u);
  EXPECT_FALSE(args.include);
  EXPECT_FALSE(args.exclude);
  // A path of the wrong kind falls back to the default, while an empty include and a limit of zero
  // are kept as given. An empty include is thus different from none.
  args =
      read_grep_args({{"pattern", "x"}, {"path", 1}, {"include", ""}, {"max_results", 0}}, "/ws");
  EXPECT_EQ(args.path, "/ws");
  EXPECT_EQ(args.include, "");
  EXPECT_EQ(args.max_count, 0u);
  // Negative, fractional and text values are not converted; they give the default of 100.
  for (const Json& max : {Json(-1), Json(2.5), Json("7")}) {
    EXPECT_EQ(read_grep_args({{"pattern", "x"}, {"max_results", max}}, "/ws").max_count, 100u);
  }
  // 4294967297 is 2^32 + 1, so 1 remains.
  EXPECT_EQ(read_grep_args({{"pattern", "x"}, {"max_results", 4294967297ull}}, "/ws").max_count,
            1u);  // the low 32 bits
  try {
    read_grep_args({{"pattern", true}}, "/ws");
    // Reached when nothing was thrown, so a missing exception fails the test.
    FAIL();
  } catch (const ToolError& error) {
    EXPECT_EQ(error.text(), "pattern is required");
  }
}

TEST(RipgrepArgs, EveryValueIsItsOwnArgumentAfterTheMarker) {
  GrepArgs args;
  args.pattern = "-x";
  args.path = "-dir";
  args.include = "";
  args.exclude = "*.min.js";
  args.max_count = 7;
  // The "--" ends ripgrep's options, so "-x" and "-dir" after it are read as pattern and path. An
  // include that is set but empty still gets its "-g", and the exclude becomes a glob with "!" in
  // front.
  EXPECT_EQ(ripgrep_args(args),
            (std::vector<std::string>{"--json", "--max-count", "7", "--no-heading", "--color",
                                      "never", "-g", "", "-g", "!*.min.js", "--", "-x", "-dir"}));
}

TEST(FindRipgrep, BesideTheProgramFirstThenPath) {
  db::testing::TempDir dir;
  fs::path program = dir.path() / "app";
  fs::path on_path = dir.path() / "path";
  // Candidates are added from the weakest to the strongest: PATH, then bin beside the program,
  // then the program's own folder. Each new one has to win over those already there.
  write_program(on_path / "rg");
  fs::create_directories(program);
  EXPECT_EQ(find_ripgrep(program, on_path.string()), on_path / "rg");
  write_program(program / "bin" / "rg");
  EXPECT_EQ(find_ripgrep(program, on_path.string()), program / "bin" / "rg");
  write_program(program / "rg");
  EXPECT_EQ(find_ripgrep(program, on_path.string()), program / "rg");
  fs::create_directories(dir.path() / "nothing");
  EXPECT_EQ(find_ripgrep(std::nullopt, (dir.path() / "nothing").string()), std::nullopt);
  // A folder named rg is not a program.
  fs::create_directories(dir.path() / "folder" / "rg");
  // The empty search path leaves the folder named rg as the sole candidate.
  EXPECT_EQ(find_ripgrep(dir.path() / "folder", ""), std::nullopt);
}

TEST(MatchCollector, ReadsMatchMessagesOnly) {
  MatchCollector matches;
  matches.add_line(R"({"type":"begin","data":{"path":{"text":"a.rs"}}})");
  // Trailing blanks and line ends are removed from the shown text, but the indentation stays.
  matches.add_line(match_line("a.rs", 3, "  indented line \t\r\n"));
  // The raw carriage return after the JSON stands for output lines that end in CRLF.
  matches.add_line(match_line("b.rs", 9, "crlf\r\n") + "\r");
  matches.add_line("not json");
  // Without path and text, and with a negative line number, the message still counts as a match
  // and shows as ":0:".
  matches.add_line(R"({"type":"match","data":{"line_number":-1}})");
  matches.add_line(
      R"({"data":{"path":{"text":"c.rs"},"lines":{"text":"x"},"line_number":2},"type":"match"})");
  matches.add_line(
      R"({"type":"match","data":{"path":{"bytes":"/w=="},"lines":{"text":"\u0000z"}}})");
  matches.add_line(R"({"type":"end","data":{}})");
  matches.add_line(R"({"data":{},"type":"summary"})");
  matches.add_line(
      "{\"type\":\"match\",\"data\":{\"path\":{\"text\":\"bad\xFF\"},\"line_number\":1}}");
  EXPECT_EQ(matches.total(), 6u);
  // The path given as "bytes" has no "text" and shows as empty. The explicit length 5 keeps the
  // zero byte inside the expected string, which a plain literal would end at. The invalid byte of
  // the last message comes out as the replacement character.
  EXPECT_EQ(matches.shown(),
            (std::vector<std::string>{"a.rs:3:  indented line", "b.rs:9:crlf", ":0:", "c.rs:2:x",
                                      std::string(":0:\0z", 5), "bad\xEF\xBF\xBD:1:"}));
}

TEST(MatchCollector, ShowsTheFirstHundredAndCountsAll) {
  MatchCollector matches;
  for (int i = 1; i <= 180; ++i) matches.add_line(match_line("f", i, "hit\n"));
  matches.add_line(R"({"type":"match","data":)");  // cut off: not a message
  EXPECT_EQ(matches.total(), 180u);
  ASSERT_EQ(matches.shown().size(), 100u);
  // The error text passed here must not appear, because there are matches to show.
  std::string text = grep_result_text(matches, "ignored errors");
  EXPECT_TRUE(text.starts_with("f:1:hit\nf:2:hit\n"));
  EXPECT_TRUE(text.ends_with("f:100:hit\n\n[... showing first 100 of 180 matches ...]"));
}

// Grep's reading of a line before it read the record straight from the text: the library's
// tree and lookups in it.
std::optional<RgMessage> message_through_the_tree(std::string_view line) {
  // With exceptions turned off, text that is not valid JSON gives a discarded value instead of a
  // throw.
  const Json message = Json::parse(line, nullptr, false);
  if (message.is_discarded()) return std::nullopt;
  const auto text_of = [](const Json& data, const char* member) {
    const Json* holder = quenlow::json::find_member(data, member);
    const std::string* text = holder ? quenlow::json::find_string(*holder, "text") : nullptr;
    // A missing member, one that is not an object and one whose text is not a string all give an
    // empty string.
    return text ? *text : std::string();
  };
  RgMessage out;
  if (const std::string* type = quenlow::json::find_string(message, "type")) out.type = *type;
  const Json* data = quenlow::json::find_member(message, "data");
  // A message without data is still a message: its type is kept and the other fields stay at their
  // defaults.
  if (data == nullptr) return out;
  out.data.path.text = text_of(*data, "path");
  out.data.lines.text = text_of(*data, "lines");
  out.data.line_number = non_negative_integer_arg(*data, "line_number").value_or(0);
  return out;
}

// Turns a reading into text so that two of them can be compared and printed on failure. "none"
// cannot be mistaken for a record, which is written as a JSON object.
std::string shown(const std::optional<RgMessage>& message) {
  return message ? quenlow::json::write(*message) : "none";
}

// Odd lines: what each reading makes of them must be the same.
const std::vector<std::string> kOddLines = {
    "",
    " ",
    "not json",
    "null",
    R"("match")",
    R"(["match"])",
    R"({})",
    R"({"type":"match"})",
    R"({"type":"match","data":null})",
    R"({"type":"match","data":[1]})",
    R"({"type":"match","data":{"path":"a.rs","lines":{"text":["x"]}}})",
    R"({"type":"match","data":{"path":{"text":1},"lines":{"bytes":"eA=="}}})",
    R"({"type":"match","data":{"path":{"text":null},"line_number":null}})",
    R"({"type":null,"data":{"path":{"text":"a"}}})",
    R"({"type":"MATCH","data":{"path":{"text":"a"}}})",
    R"({"type":"match","data":{"line_number":-1}})",
    R"({"type":"match","data":{"line_number":-0}})",
    R"({"type":"match","data":{"line_number":0}})",
    R"({"type":"match","data":{"line_number":1.5}})",
    R"({"type":"match","data":{"line_number":2e0}})",
    R"({"type":"match","data":{"line_number":"12"}})",
    R"({"type":"match","data":{"line_number":18446744073709551615}})",
    R"({"type":"match","data":{"line_number":18446744073709551616}})",
    R"({"type":"match","data":{"line_number":-9223372036854775809}})",
    R"({"type":"match","data":{"line_number":1e400}})",
    R"({"type":"match","data":{"line_number":1e-400}})",
    R"({"type":"match","data":{"line_number":01}})",
    R"({"type":"match","type":"begin","data":{}})",
    R"({"type":"begin","type":"match","data":{}})",
    R"({"type":"match","type":7})",
    R"({"type":"match","data":{"path":{"text":"a"}},"data":{"line_number":3}})",
    R"({"type":"match","data":{"line_number":3,"line_number":-3}})",
    R"({"type":"match","data":{"path":{"text":"a","text":"b"}}})",
    R"({"type":"match","data":{"path":{"text":"a"},"path":5}})",
    R"({"extra":{"deep":[1,{"x":null}]},"type":"match","data":{"absolute_offset":9,)"
    R"("submatches":[{"match":{"text":"x"},"start":0,"end":1}],"line_number":4}})",
    R"({"type":"match","data":{"lines":{"text":"\u00e9\ud83d\ude00\n\t\"\\\/\u0000\uFFFF"}}})",
    R"({"type":"match","data":{"lines":{"text":"\x"}}})",
    R"({"type":"match","data":{"lines":{"text":"\ud800"}}})",
    R"({"type":"match","data":{"lines":{"text":"\udc00\ud800"}}})",
    R"({"type":"match","data":{"lines":{"text":"\u12"}}})",
    "{\"type\":\"match\",\"data\":{\"lines\":{\"text\":\"tab\there\"}}}",
    "{\"type\":\"match\",\"data\":{\"lines\":{\"text\":\"bad \xFF byte\"}}}",
    "{\"type\":\"match\",\"data\":{\"lines\":{\"text\":\"\xED\xA0\x80\"}}}",
    "{\"type\":\"match\",\"data\":{\"lines\":{\"text\":\"\xC0\xAF\"}}}",
    "\xEF\xBB\xBF{\"type\":\"match\",\"data\":{\"line_number\":5}}",
    std::string("{\"type\":\"match\",\"data\":{\"line_number\":6}}\0trailing", 50),
    std::string("{\"type\":\"match\",\0\"data\":{}}", 27),
    R"({"type":"match","data":{"line_number":7}} )",
    R"({"type":"match","data":{"line_number":7}} x)",
    R"({"type":"match","data":{"line_number":7}}{})",
    R"({"type":"match","data":{"line_number":7},})",
    R"({"type":"match","data":{"line_number":7})",
    R"({"type":"match" "data":{}})",
    R"({'type':"match"})",
    "{\"type\":\"match\",\"deep\":" + std::string(200, '[') + std::string(200, ']') +
        ",\"data\":{\"line_number\":8}}",
    "{\"type\":\"match\",\"data\":{\"lines\":{\"text\":" + std::string(300, '[') +
        std::string(300, ']') + "}}}",
    "{\"type\":\"match\",\"deep\":" + std::string(200, '[') + "}",
};

TEST(ReadRgMessage, EveryLineReadsAsTheLibrarysTreeReadIt) {
  for (const std::string& line : kOddLines) {
    EXPECT_EQ(shown(read_rg_message(line)), shown(message_through_the_tree(line))) << line;
  }
  // Unknown members are skipped, a key given twice keeps its last value.
  EXPECT_EQ(shown(read_rg_message(R"({"x":[{}],"type":"begin","type":"match",)"
                                  R"("data":{"line_number":4,"path":{"text":"a","text":"b"}}})")),
            R"({"type":"match","data":{"path":{"text":"b"},"lines":{"text":""},"line_number":4}})");
}

// Whether the collector counted a line past the first hundred, before the direct reading.
bool counted_through_the_tree(const std::string& whole_line) {
  // The limits are a string cap of kGrepLineCap bytes, 16 array elements and a whole copy of 8
  // MiB. A copy that overflows comes back empty, which does not parse, so such a line is not
  // counted.
  JsonShortener shortener(kGrepLineCap, 16, std::size_t{8} << 20);
  shortener.feed(whole_line);
  std::string line = shortener.copy();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  constexpr std::string_view kPrefix = "{\"type\":\"";
  const bool prefixed = line.starts_with(kPrefix);
  // The six characters compared include the closing quote, so a longer type that merely begins
  // with "match" does not pass.
  if (prefixed && line.substr(kPrefix.size(), 6) != "match\"") return false;
  // Has to come before the check below, because the library rejects invalid UTF-8; a match line
  // with one bad byte would otherwise go uncounted.
  line = text::to_utf8_lossy(line);
  // Valid JSON is enough once the prefix has named the type. A line with "type":"match" first and
  // "type":"begin" later therefore counts here, although a full reading keeps the last value and
  // would see "begin".
  if (prefixed) return Json::accept(line);
  const std::optional<RgMessage> message = message_through_the_tree(line);
  return message && message->type == "match";
}

TEST(MatchCollector, PastTheHundredOddLinesCountAsBefore) {
  for (const std::string& line : kOddLines) {
    MatchCollector matches;
    // Fills the hundred shown places, so the odd line that follows can change the count but not
    // the list.
    for (int i = 1; i <= 100; ++i) matches.add_line(match_line("f", i, "hit"));
    matches.add_line(line);
    EXPECT_EQ(matches.total(), 100u + (counted_through_the_tree(line) ? 1 : 0)) << line;
  }
}

// Lines about the caps: strings and arrays just under and over them, commas in the text.
std::vector<std::string> lines_about_the_caps() {
  std::vector<std::string> lines;
  // The length of a message with empty text. Adding size - bare plain characters then makes a line
  // of exactly size bytes.
  const std::size_t bare = match_line("f", 1, "").size();
  for (std::size_t size : {kGrepLineCap - 1, kGrepLineCap, kGrepLineCap + 1}) {
    lines.push_back(match_line("f", 1, std::string(size - bare, 'x')));
    // The carriage return in the text is escaped into two bytes, which makes the message size + 1
    // bytes long; the raw one after it brings the line to size + 2.
    lines.push_back(match_line("f", 1, std::string(size - bare - 1, 'y') + "\r") + "\r");
  }
  // Here the text itself is as long as the cap, so the line as a whole is longer than it.
  lines.push_back(match_line("f", 2, std::string(kGrepLineCap, 'z')));
  // Commas inside a string are counted as if they could separate array elements. The message has
  // three of its own, so twenty in the text make 23 and pass the limit of 16, though there is no
  // array to shorten.
  for (int commas : {7, 8, 9, 20}) {
    std::string text = "call(";
    for (int i = 0; i < commas; ++i) text += "a, ";
    lines.push_back(match_line("f", 3, text + ");\n"));
  }
  // The counts lie just below, at and above the array limit of 16, so the longer lists lose
  // elements in the copy while the fields that are read stay the same.
  for (int count : {14, 15, 16, 17, 40}) {
    Json submatches = Json::array();
    for (int i = 0; i < count; ++i) {
      submatches.push_back({{"match", {{"text", "x"}}}, {"start", i}, {"end", i + 1}});
    }
    Json message = Json::parse(match_line("f", 4, std::string(count, 'x') + "\n"));
    message["data"]["submatches"] = submatches;
    lines.push_back(message.dump());
  }
  return lines;
}

// A line read where it lies (fed whole) counts and shows as its shortened copy does (fed a byte
// at a time, so it goes through the copy), within the first hundred and past them.
TEST(MatchCollector, AWholeLineReadsAsItsShortenedCopy) {
  std::vector<std::string> lines = kOddLines;
  for (std::string& line : lines_about_the_caps()) lines.push_back(std::move(line));
  for (const std::string& line : lines) {
    // With 0 before it the line comes first, with 99 it competes for the last shown place, and
    // with 100 it can just be counted.
    for (int before : {0, 99, 100}) {
      MatchCollector whole;
      MatchCollector bytewise;
      for (int i = 1; i <= before; ++i) {
        whole.add_line(match_line("f", i, "hit"));
        bytewise.add_line(match_line("f", i, "hit"));
      }
      // The match after the tested line shows that reading picks up again at the next line, even
      // when the tested one was broken or cut.
      const std::string output = line + "\n" + match_line("g", 1, "after") + "\n";
      whole.feed(output);
      for (const char c : output) bytewise.feed(std::string_view(&c, 1));
      whole.finish();
      bytewise.finish();
      EXPECT_EQ(whole.total(), bytewise.total()) << before << " before " << line;
      EXPECT_EQ(whole.shown(), bytewise.shown()) << before << " before " << line;
    }
  }
}

struct ShortenCase {
  const char* name;
  std::string input;
  std::size_t string_cap;
  std::size_t array_cap;
  std::string copy;
};

class JsonShortenerTest : public ::testing::TestWithParam<ShortenCase> {};

TEST_P(JsonShortenerTest, KeepsTheHeadOfEveryStringAndArray) {
  const ShortenCase& row = GetParam();
  // Fed a byte at a time and whole: the same copy.
  JsonShortener whole(row.string_cap, row.array_cap, 1 << 20);
  whole.feed(row.input);
  JsonShortener bytewise(row.string_cap, row.array_cap, 1 << 20);
  for (char c : row.input) bytewise.feed(std::string_view(&c, 1));
  EXPECT_EQ(whole.copy(), row.copy);
  EXPECT_EQ(bytewise.copy(), row.copy);
  EXPECT_TRUE(Json::accept(whole.copy())) << whole.copy();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonShortenerTest,
    ::testing::Values(
        ShortenCase{"Short", R"({"a":"abc","b":[1,2]})", 3, 2, R"({"a":"abc","b":[1,2]})"},
        ShortenCase{"LongString", R"({"a":"abcdef"})", 3, 2, R"({"a":"abc\uFFFF"})"},
        ShortenCase{"QuoteInsideTheCut", R"(["ab\"cd\\"])", 2, 2, R"(["ab\uFFFF"])"},
        ShortenCase{"EscapeKeptWhole", R"("a\u00e9b")", 2, 2, R"("a\u00e9\uFFFF")"},
        ShortenCase{"SurrogatePairKeptWhole", R"("a\uD83D\uDE00b")", 2, 2,
                    R"("a\uD83D\uDE00\uFFFF")"},
        ShortenCase{"CharacterKeptWhole", "\"x\xC3\xA9y\"", 2, 2, "\"x\xC3\xA9\\uFFFF\""},
        ShortenCase{"CutBeforeACharacter", "\"x\xC3\xA9y\"", 1, 2, R"("x\uFFFF")"},
        ShortenCase{"LongArray", "[1, 2, 3, [4, 5]]", 8, 2, "[1, 2]"},
        ShortenCase{"NestedArrays", R"({"s":[{"a":1},{"b":[1,2,3]},{"c":"],"}],"n":5})", 8, 2,
                    R"({"s":[{"a":1},{"b":[1,2]}],"n":5})"}),
    [](const auto& row) { return std::string(row.param.name); });

// Whether a text's copy would be the text itself is known without feeding it: only texts too
// short for a string to reach the cap and with too few commas for an array to.
TEST(JsonShortener, KnowsAWholeCopyWithoutFeeding) {
  struct Case {
    std::string text;
    bool whole;
  };
  const std::vector<Case> cases = {
      {"", true},
      {R"({"a":[1,2]})", true},
      {"[1,2,3]", true},
      {"[1,2,3,4]", false},               // the copy drops the fourth element
      {R"({"a":1,"b":2,"c":3})", false},  // longer than a string's cap, though kept whole
      {R"("a,b,c,d")", false},            // commas inside a string count too
      {R"("0123456789abcdef")", false},   // the copy cuts the string
      {R"(["0123456789abcd"])", false},   // as long as the cap with its quotes
      {R"("0123456789abcd")", true},      // sixteen bytes
  };
  for (const Case& c : cases) {
    JsonShortener shortener(16, 3, 1 << 20);
    // The answer is true when the text is no longer than the string cap and has fewer commas than
    // the array cap: "[1,2,3]" has two commas against a cap of 3, "[1,2,3,4]" has three.
    EXPECT_EQ(shortener.keeps_whole(c.text), c.whole) << c.text;
    shortener.feed(c.text);
    // A false answer does not promise that the copy differs, so those rows are not compared.
    if (c.whole) {
      EXPECT_EQ(shortener.copy(), c.text);
    }
  }
  // "[1,2]" is 5 bytes long and the whole copy may hold 4.
  EXPECT_FALSE(JsonShortener(16, 3, 4).keeps_whole("[1,2]"));  // past the copy's own cap
}

TEST(JsonShortener, AFullCopyIsGivenUp) {
  JsonShortener shortener(1 << 20, 16, 10);
  shortener.feed(R"({"a":"0123456789"})");
  // The string cap is too high to cut anything, so the 18 bytes run past the copy's 10. The copy
  // is then empty rather than a broken half, and clear makes the shortener usable again.
  EXPECT_TRUE(shortener.overflowed());
  EXPECT_EQ(shortener.copy(), "");
  shortener.clear();
  shortener.feed("[]");
  EXPECT_EQ(shortener.copy(), "[]");
}

TEST(MatchCollector, AnEndlessLineIsCutAndTheOtherMatchesStay) {
  MatchCollector matches;
  const std::string long_text(10 << 20, 'x');
  const std::string output = match_line("a", 1, "first\n") + "\n" +
                             match_line("big", 7, long_text + "\n") + "\n" +
                             match_line("b", 2, "last\n");  // no LF at the end
  // Pieces of 64 KiB end at arbitrary places, so the collector has to carry an unfinished line
  // over from one call to the next.
  for (std::size_t at = 0; at < output.size(); at += 65536) {
    matches.feed(std::string_view(output).substr(at, 65536));
  }
  // The last line has no line end, so finish is what makes it count.
  matches.finish();
  EXPECT_EQ(matches.total(), 3u);
  EXPECT_EQ(matches.shown(), (std::vector<std::string>{"a:1:first",
                                                       "big:7:" + std::string(kGrepLineCap, 'x') +
                                                           " [... line cut after 4096 bytes ...]",
                                                       "b:2:last"}));
}

TEST(GrepResultText, NoMatchTexts) {
  MatchCollector none;
  EXPECT_EQ(grep_result_text(none, ""), "No matches found.");
  // The error output is trimmed before it goes into the brackets.
  EXPECT_EQ(grep_result_text(none, "  rg: x: No such file or directory (os error 2)\n"),
            "No matches found. (stderr: rg: x: No such file or directory (os error 2))");
  // This ripgrep message is left out of the answer, unlike the one above.
  EXPECT_EQ(grep_result_text(none, "No files were searched, which means ...\n"),
            "No matches found.");
  MatchCollector hundred;
  for (int i = 1; i <= 100; ++i) hundred.add_line(match_line("f", i, "x"));
  // Exactly a hundred matches are shown in full, so no note is added.
  EXPECT_EQ(grep_result_text(hundred, "").find("showing"), std::string::npos);
}

class Grep : public testing::ToolTest {
 protected:
  void SetUp() override { fs::create_directories(context_.workspace_dir); }
  ToolResult grep(Json args) { return call("Grep", args); }
  std::string in_workspace(const std::string& relative) const {
    return (context_.workspace_dir / relative).string();
  }
};

TEST_F(Grep, SearchesTheWorkspaceWithTheRealRipgrep) {
  write(in_workspace("a.txt"), "one\nneedle here\nthree\n");
  write(in_workspace("sub/b.md"), "needle\r\n");
  ToolResult result = grep({{"pattern", "needle"}});
  ASSERT_TRUE(result.ok()) << result.text();
  // Ripgrep searches files in parallel and may report them in either order, so the lines are
  // compared as a set.
  std::set<std::string> lines;
  std::string text = result.text();
  // The last line has no newline after it: find then returns npos, substr takes the rest, and the
  // loop ends after adding it.
  for (std::size_t start = 0; start <= text.size();) {
    auto end = text.find('\n', start);
    lines.insert(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  EXPECT_EQ(lines, (std::set<std::string>{in_workspace("a.txt") + ":2:needle here",
                                          in_workspace("sub/b.md") + ":1:needle"}));
}

TEST_F(Grep, HundredAndEightyHitsGiveAHundredAndTheNote) {
  std::string ninety;
  for (int i = 0; i < 90; ++i) ninety += "hit\n";
  write(in_workspace("a.txt"), ninety);
  write(in_workspace("b.txt"), ninety);
  // The limit goes to ripgrep as --max-count, which applies to each file separately. With 90 hits
  // in each of two files the total is 180, more than the hundred that are shown.
  ToolResult result = grep({{"pattern", "hit"}, {"max_results", 500}});
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result.text().ends_with("\n\n[... showing first 100 of 180 matches ...]"))
      << result.text().substr(result.text().size() - 80);
}

TEST_F(Grep, DashedPatternAndPathAreLiteral) {
  write(in_workspace("-dir/x.txt"), "a -x b\n");
  ToolResult result = grep({{"pattern", "-x"}, {"path", "-dir"}});
  // The path is used as given (relative to the program's own folder): ripgrep says it is missing.
  EXPECT_EQ(result.text(),
            "No matches found. (stderr: -dir: No such file or directory (os error 2))");
  // The absolute path reaches the folder whose name starts with a dash, and the pattern "-x" is
  // searched for as text.
  EXPECT_EQ(grep({{"pattern", "-x"}, {"path", in_workspace("-dir")}}).text(),
            in_workspace("-dir/x.txt") + ":1:a -x b");
}

TEST_F(Grep, IncludeAndExcludeGlobs) {
  write(in_workspace("a.rs"), "word\n");
  write(in_workspace("b.ts"), "word\n");
  EXPECT_EQ(grep({{"pattern", "word"}, {"include", "*.rs"}}).text(),
            in_workspace("a.rs") + ":1:word");
  EXPECT_EQ(grep({{"pattern", "word"}, {"exclude", "*.rs"}}).text(),
            in_workspace("b.ts") + ":1:word");
}

TEST_F(Grep, BadRegexComesBackInTheNoMatchText) {
  write(in_workspace("a.txt"), "x\n");
  ToolResult result = grep({{"pattern", "(unclosed"}});
  // A regex that ripgrep rejects is not a tool error: the call succeeds and its text carries the
  // reason.
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result.text().starts_with("No matches found. (stderr: regex parse error:"))
      << result.text();
  EXPECT_TRUE(result.text().ends_with("error: unclosed group)")) << result.text();
}

TEST_F(Grep, MissingRipgrepIsReported) {
  // The value is copied into a string because the pointer from getenv may no longer be valid after
  // setenv.
  std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", path("empty").c_str(), 1);
  // PATH is changed just for this call and put back before the checks, so that later tests in the
  // same process can find rg.
  ToolResult result = grep({{"pattern", "x"}});
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.text(),
            "ripgrep binary not found. Please ensure rg is available in PATH or bundled with the "
            "application.");
}

TEST_F(Grep, WrongPatternKindRunsNothing) {
  // The number 5 is not turned into the text "5"; it gives the same error as a missing pattern.
  ToolResult result = grep({{"pattern", 5}});
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.text(), "pattern is required");
}

}  // namespace
}  // namespace quenlow::services::tools
