/*
 * Checks how a JSON payload is read into a typed argument record and the exact text of each
 * refusal. A table pairs a kind and a payload with the expected result; a switch turns the kind
 * into a C++ type, the payload is read into a record with one field, and the value or the refusal
 * comes back as text. Separate tests cover payloads that are not objects, byte bodies, several
 * arguments and unknown keys.
 */
#include "core/arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "records/options.h"
#include "support/json/json.h"

namespace quenlow::core {
namespace {

// An argument record with the one key "v" of type T.
template <class T>
struct One {
  T v{};
  static constexpr auto json_record() { return json::record("One", json::field("v", &One::v)); }
};

// Types cannot be stored in a table, so a row names one of these values and extract_one picks the
// type for it. A new kind needs a case there as well.
enum class Kind {
  kText,
  kOptText,
  kBool,
  kOptBool,
  kU16,
  kOptU32,
  kOptU64,
  kJson,
  kOptJsonList,
  kOptModelPrefs,
  kOptQuestOptions,
};
using enum Kind;

// The three branches keep results apart that could look alike: an empty optional gives none
// without quotes, the string "none" would keep its quotes, and a JSON null gives null. A
// json::Value is already JSON and is dumped as it is, while other types are written through their
// typed form.
template <class T>
std::string shown(const T& value) {
  if constexpr (json::kIsOptional<T>) {
    return value ? json::write(*value) : "none";
  } else if constexpr (std::is_same_v<T, json::Value>) {
    return json::dump(value);
  } else {
    return json::write(value);
  }
}

// The value read for "v" as JSON text ("none" for none), or the refusal text.
template <class T>
std::string read_one(const json::Value* args) {
  // Only RefusedCall becomes text; any other exception escapes and fails the test.
  try {
    return shown(read_arguments<One<T>>("check_kind", args).v);
  } catch (const RefusedCall& refused) {
    return refused.what();
  }
}

std::string extract_one(Kind kind, std::string_view args_json) {
  // The parsed value must outlive the read, since only its address is handed on.
  const json::Value args = json::parse(args_json);
  switch (kind) {
    case kText:
      return read_one<std::string>(&args);
    case kOptText:
      return read_one<std::optional<std::string>>(&args);
    case kBool:
      return read_one<bool>(&args);
    case kOptBool:
      return read_one<std::optional<bool>>(&args);
    case kU16:
      return read_one<std::uint16_t>(&args);
    case kOptU32:
      return read_one<std::optional<std::uint32_t>>(&args);
    case kOptU64:
      return read_one<std::optional<std::uint64_t>>(&args);
    case kJson:
      return read_one<json::Value>(&args);
    case kOptJsonList:
      return read_one<std::optional<std::vector<json::Value>>>(&args);
    case kOptModelPrefs:
      return read_one<std::optional<records::ModelPrefs>>(&args);
    case kOptQuestOptions:
      return read_one<std::optional<records::QuestOptions>>(&args);
  }
  // Reached only by a value that is none of the enumerators, as every case above returns.
  return "";
}

TEST(Arguments, EachKindAcceptsAndRefusesByItsRules) {
  // The start shared by the refusals; a row adds only the part that depends on its type and value.
  const std::string refused = "invalid args `v` for command `check_kind`: ";
  const std::string missing = refused + "command check_kind missing required key v";
  struct Case {
    Kind kind;
    const char* args;
    std::string expected;
  };
  // The rows sit on the borders of the rules. 65535 is the largest u16 and 4294967296 is one too
  // many for a u32. 10.0 and 1e3 are refused as floating point although they are whole numbers. An
  // optional takes both null and an absent key as none, while a plain JSON value keeps null as a
  // value but still needs its key. A ModelPrefs may also come as a list, whose items fill the
  // fields in their order: true goes to streaming and 1 to contextTokens.
  const Case cases[] = {
      {kText, R"({"v":"a"})", R"("a")"},
      {kText, R"({})", missing},
      {kText, R"({"v":null})", refused + "invalid type: null, expected a string"},
      {kText, R"({"v":1})", refused + "invalid type: integer `1`, expected a string"},
      {kOptText, R"({})", "none"},
      {kOptText, R"({"v":null})", "none"},
      {kOptText, R"({"v":"é"})", R"("é")"},
      {kOptText, R"({"v":false})", refused + "invalid type: boolean `false`, expected a string"},
      {kBool, R"({"v":true})", "true"},
      {kBool, R"({})", missing},
      {kBool, R"({"v":1})", refused + "invalid type: integer `1`, expected a boolean"},
      {kBool, R"({"v":"true"})", refused + "invalid type: string \"true\", expected a boolean"},
      {kOptBool, R"({"v":null})", "none"},
      {kOptBool, R"({"v":false})", "false"},
      {kU16, R"({"v":65535})", "65535"},
      {kU16, R"({"v":0})", "0"},
      {kU16, R"({"v":70000})", refused + "invalid value: integer `70000`, expected u16"},
      {kU16, R"({"v":-1})", refused + "invalid value: integer `-1`, expected u16"},
      {kU16, R"({"v":10.0})", refused + "invalid type: floating point `10.0`, expected u16"},
      {kU16, R"({"v":null})", refused + "invalid type: null, expected u16"},
      {kOptU32, R"({"v":4294967295})", "4294967295"},
      {kOptU32, R"({"v":4294967296})",
       refused + "invalid value: integer `4294967296`, expected u32"},
      {kOptU32, R"({"v":null})", "none"},
      {kOptU64, R"({"v":18446744073709551615})", "18446744073709551615"},
      {kOptU64, R"({})", "none"},
      {kOptU64, R"({"v":10.0})", refused + "invalid type: floating point `10.0`, expected u64"},
      {kOptU64, R"({"v":1e3})", refused + "invalid type: floating point `1000.0`, expected u64"},
      {kOptU64, R"({"v":-1})", refused + "invalid value: integer `-1`, expected u64"},
      {kJson, R"({"v":null})", "null"},
      {kJson, R"({"v":{"b":1,"a":[]}})", R"({"a":[],"b":1})"},
      {kJson, R"({})", missing},
      {kOptJsonList, R"({"v":[1,"a",null]})", R"([1,"a",null])"},
      {kOptJsonList, R"({"v":null})", "none"},
      {kOptJsonList, R"({"v":{}})", refused + "invalid type: map, expected a sequence"},
      {kOptModelPrefs, R"({"v":{"contextTokens":5}})",
       R"({"streaming":null,"contextTokens":5,"multimodal":null,"thinkingEnabled":null,)"
       R"("thinkingLevel":null,"temperature":null})"},
      {kOptModelPrefs, R"({"v":[true,1,null,null,"low",0.5]})",
       R"({"streaming":true,"contextTokens":1,"multimodal":null,"thinkingEnabled":null,)"
       R"("thinkingLevel":"low","temperature":0.5})"},
      {kOptModelPrefs, R"({"v":"x"})",
       refused + "invalid type: string \"x\", expected struct ModelPrefs"},
      {kOptQuestOptions, R"({"v":null})", "none"},
      {kOptQuestOptions, R"({"v":{"specEnabled":true}})", refused + "missing field `goalEnabled`"},
  };
  for (const auto& c : cases) {
    // A failing row does not stop the loop, and the payload is printed to tell which row it was.
    EXPECT_EQ(extract_one(c.kind, c.args), c.expected) << c.args;
  }
}

// A list or a bare string counts as having no keys, so an optional argument becomes none and a
// required one is reported missing. Even the string "v" does not count as the key.
TEST(Arguments, APayloadThatIsNotAnObjectHasNoKeys) {
  EXPECT_EQ(extract_one(kOptText, "[1]"), "none");
  EXPECT_EQ(extract_one(kText, R"("v")"),
            "invalid args `v` for command `check_kind`: command check_kind missing required key v");
  // Keys are matched by exact case, so "V" does not fill "v" and the optional stays empty.
  EXPECT_EQ(extract_one(kOptU64, R"({"V":3,"other":true})"), "none");
}

struct PathArgs {
  std::optional<std::string> path;
  static constexpr auto json_record() {
    return json::record("PathArgs", json::field("path", &PathArgs::path));
  }
};

// A null pointer is how a byte body reaches the reader. The path is optional and would be none for
// an object without the key, yet here it is refused, because a byte body can hold no keys at all.
TEST(Arguments, AByteBodyFailsEveryArgument) {
  try {
    read_arguments<PathArgs>("read_file", nullptr);
    FAIL() << "a byte body was accepted";
  } catch (const RefusedCall& refused) {
    EXPECT_STREQ(refused.what(),
                 "invalid args `path` for command `read_file`: command read_file expected a value "
                 "for key path but the IPC call used a bytes payload");
  }
}

struct TwoArgs {
  std::string a;
  std::uint16_t b = 0;
  static constexpr auto json_record() {
    return json::record("TwoArgs", json::field("a", &TwoArgs::a), json::field("b", &TwoArgs::b));
  }
};

// Both arguments are bad: "a" is absent and -5 does not fit a u16. Only "a" is reported, so the
// order of the record's fields decides and not what the payload contains.
TEST(Arguments, TheFirstFailingArgumentIsReported) {
  const json::Value args = json::parse(R"({"b":-5})");
  try {
    read_arguments<TwoArgs>("two_args", &args);
    FAIL();
  } catch (const RefusedCall& refused) {
    EXPECT_STREQ(
        refused.what(),
        "invalid args `a` for command `two_args`: command two_args missing required key a");
  }
}

// Extra keys do no harm, whatever their type, and the known ones are still read.
TEST(Arguments, KeysTheRecordDoesNotHaveAreIgnored) {
  const json::Value args = json::parse(R"({"a":"k","b":7,"other":[1]})");
  TwoArgs read = read_arguments<TwoArgs>("two_args", &args);
  EXPECT_EQ(read.a, "k");
  EXPECT_EQ(read.b, 7);
}

}  // namespace
}  // namespace quenlow::core
