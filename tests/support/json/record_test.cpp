/*
 * Checks how C++ structs are written to JSON and read back through the field lists they declare in
 * json_record(). Reading has two routes, straight from text with read and from a parsed value with
 * from_value. Most error tables run through both, and the messages must agree except for the
 * place, which only text can give. Later tests cover lenient fields, where a value that does not
 * fit leaves the member unset instead of failing the whole read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "support/json/json.h"

namespace quenlow::json {
namespace {

// Only id has to be present. A missing label reads as empty, and the two defaulted fields read as
// 0 and false. The order of the fields matters, as it is also the order of the positional array
// form.
struct Item {
  std::string id;
  std::optional<std::string> label;
  std::int32_t count = 0;
  bool on = false;
  static constexpr auto json_record() {
    return record("Item", field("id", &Item::id), field("label", &Item::label),
                  field("count", &Item::count, kDefaulted), field("on", &Item::on, kDefaulted));
  }
};

// The two optionals differ when empty: extra is written as null, while note is left out
// altogether.
struct Outer {
  std::uint64_t size = 0;
  double ratio = 0;
  float weight = 0;
  std::vector<Item> items;
  std::optional<Value> extra;
  std::optional<std::string> note;
  static constexpr auto json_record() {
    return record("Outer", field("size", &Outer::size), field("ratio", &Outer::ratio),
                  field("weight", &Outer::weight), field("items", &Outer::items),
                  field("extra", &Outer::extra), field("note", &Outer::note, kSkipIfNone));
  }
};

// Turns the outcome of reading text into a string, so that a table can compare messages. An
// unexpected success shows up as "no error".
template <typename T>
std::string read_error(std::string_view text) {
  try {
    read<T>(text);
  } catch (const Error& error) {
    return error.what();
  }
  return "no error";
}

// Goes through parse first, so positions are lost and repeated keys are already merged before the
// record is read.
template <typename T>
std::string value_error(std::string_view text) {
  try {
    from_value<T>(parse(text));
  } catch (const Error& error) {
    return error.what();
  }
  return "no error";
}

TEST(Record, WritesFieldsInDeclarationOrderWithNoneAsNull) {
  Outer outer;
  outer.size = 3;
  outer.ratio = 1;
  outer.weight = 0.1f;
  outer.items.push_back({"a", std::nullopt, 2, true});
  // The float is written as 0.1, its shortest text, and not with the digits it would show as a
  // double. The whole-numbered ratio keeps its ".0", so it still reads as a float.
  EXPECT_EQ(
      write(outer),
      R"({"size":3,"ratio":1.0,"weight":0.1,"items":[{"id":"a","label":null,"count":2,"on":true}],"extra":null})");
  outer.note = "n";
  outer.extra = parse(R"({"z":1,"a":2})");
  // Keys inside the generic value come out sorted, a before z, while the record's own fields keep
  // their declared order.
  EXPECT_EQ(
      write(outer),
      R"({"size":3,"ratio":1.0,"weight":0.1,"items":[{"id":"a","label":null,"count":2,"on":true}],"extra":{"a":2,"z":1},"note":"n"})");
}

TEST(Record, ReadsKeysInAnyOrderSkippingUnknownOnes) {
  const auto item = read<Item>(R"({"zzz":{"deep":[1,2]},"on":true,"id":"x","label":"中"})");
  EXPECT_EQ(item.id, "x");
  EXPECT_EQ(item.label, "中");
  EXPECT_EQ(item.count, 0);
  EXPECT_TRUE(item.on);
  EXPECT_FALSE(read<Item>(R"({"id":"x","label":null})").label);
  EXPECT_FALSE(read<Item>(R"({"id":"x"})").label);
}

struct ErrorCase {
  const char* text;
  const char* error;  // from text; from a value the same without its place
};

// Cuts the message at " at line ", which gives the text expected from the route that has no
// positions.
std::string without_place(std::string text) {
  const auto at = text.find(" at line ");
  return at == std::string::npos ? text : text.substr(0, at);
}

TEST(Record, ItemErrorsFromTextAndFromValues) {
  const ErrorCase cases[] = {
      {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
      {"{}", "missing field `id` at line 1 column 2"},
      {R"({"id":1})", "invalid type: integer `1`, expected a string at line 1 column 7"},
      {R"({"id":null})", "invalid type: null, expected a string at line 1 column 10"},
      {R"({"id":"a","count":2147483648})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 28"},
      {R"({"id":"a","count":-2147483649})",
       "invalid value: integer `-2147483649`, expected i32 at line 1 column 29"},
      {R"({"id":"a","on":1})", "invalid type: integer `1`, expected a boolean at line 1 column 16"},
      {R"("x\"")", "invalid type: string \"x\\\"\", expected struct Item at line 1 column 5"},
      {R"(["a"])", "invalid length 1, expected struct Item with 4 elements at line 1 column 5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_error<Item>(c.text), c.error) << c.text;
    // This row has no error on the value route: parse keeps the later key, so the record simply
    // reads id as "b".
    if (std::string(c.text) != R"({"id":"a","id":"b"})") {
      EXPECT_EQ(value_error<Item>(c.text), without_place(c.error)) << c.text;
    }
  }
}

TEST(Record, TextOnlyErrors) {
  EXPECT_EQ(read_error<Item>(R"({"id":"a"}{})"), "trailing characters at line 1 column 11");
  // The text reader stops at the fifth element, in column 18, without knowing how many follow. The
  // value route below knows the full length and names it.
  EXPECT_EQ(read_error<Item>(R"(["a",null,1,true,5])"), "trailing characters at line 1 column 18");
  EXPECT_EQ(value_error<Item>(R"(["a",null,1,true,5])"),
            "invalid length 5, expected fewer elements in array");
  EXPECT_EQ(read_error<Outer>(R"({"size":1,"ratio":1,"weight":1,"items":[{"id":5}]})"),
            "invalid type: integer `5`, expected a string at line 1 column 47");
  // The inner item fails first, although size and others are missing as well, because the outer
  // record is checked for missing fields only once its end is reached.
  EXPECT_EQ(read_error<Outer>(R"({"items":[{}]})"), "missing field `id` at line 1 column 12");
}

TEST(Record, PositionalArrayForm) {
  // Elements are matched by position, and the two defaulted fields may be left off the end. An
  // optional may not: ["a"] alone is an invalid length in the table above, though a missing label
  // key is fine.
  const auto item = read<Item>(R"(["a",null])");
  EXPECT_EQ(item.id, "a");
  EXPECT_FALSE(item.label);
  const auto full = read<Item>(R"(["a","b",7,true])");
  EXPECT_EQ(full.count, 7);
  EXPECT_TRUE(full.on);
}

TEST(Record, UnsignedFieldAcceptsOnlyIntegersInRange) {
  // The largest 64-bit unsigned number must come through exactly, which it could not do by way of
  // a double.
  EXPECT_EQ(read<Outer>(R"({"size":18446744073709551615,"ratio":0,"weight":0,"items":[]})").size,
            18446744073709551615ULL);
  // A number written as a float is refused even when it is whole, as with 256000.0. An integer of
  // the wrong sign is an invalid value, not an invalid type.
  const ErrorCase cases[] = {
      {R"({"size":256000.0})",
       "invalid type: floating point `256000.0`, expected u64 at line 1 column 16"},
      {R"({"size":1e3})",
       "invalid type: floating point `1000.0`, expected u64 at line 1 column 11"},
      {R"({"size":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 10"},
      {R"({"size":"1"})", "invalid type: string \"1\", expected u64 at line 1 column 11"},
      {R"({"size":[1]})", "invalid type: sequence, expected u64 at line 1 column 8"},
      {R"({"size":1,"ratio":{}})", "invalid type: map, expected f64 at line 1 column 18"},
      {R"({"size":1,"ratio":1,"weight":1,"items":{}})",
       "invalid type: map, expected a sequence at line 1 column 39"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_error<Outer>(c.text), c.error) << c.text;
    EXPECT_EQ(value_error<Outer>(c.text), without_place(c.error)) << c.text;
  }
}

TEST(Record, FloatFieldTakesOnlyValuesInItsRange) {
  const auto big = read<Outer>(R"({"size":0,"ratio":1e300,"weight":1e10,"items":[]})");
  EXPECT_EQ(big.weight, 1e10f);
  // The same notation can come back in another form: 1e300 keeps its exponent, while 1e10 is
  // written out in full.
  EXPECT_EQ(write(big),
            R"({"size":0,"ratio":1e300,"weight":10000000000.0,"items":[],"extra":null})");
  // The largest float, given as written (its shortest text lies just above it) or just below.
  for (const char* text : {"3.4028235e38", "-3.4028234e38", "3.40282356e38"}) {
    const std::string record =
        std::string(R"({"size":0,"ratio":0,"weight":)") + text + R"(,"items":[]})";
    const auto largest = read<Outer>(record);
    // The absolute value lets the negative row share this check.
    EXPECT_EQ(std::fabs(largest.weight), std::numeric_limits<float>::max()) << text;
    // Writing, reading and writing again must give the same text, even though the shortest text of
    // the largest float is slightly above it as a double.
    EXPECT_EQ(write(read<Outer>(write(largest))), write(largest)) << text;
  }
  // The limit is where rounding would leave the float range, at about 3.40282357e38. So
  // 3.40282356e38 above still rounds down to the largest float, while 3.4028236e38 here is
  // refused.
  const ErrorCase cases[] = {
      {R"({"size":0,"ratio":0,"weight":1e39})",
       "invalid value: floating point `1e39`, expected f32 at line 1 column 33"},
      {R"({"size":0,"ratio":0,"weight":-3.5e38})",
       "invalid value: floating point `-3.5e38`, expected f32 at line 1 column 36"},
      {R"({"size":0,"ratio":0,"weight":3.4028236e38})",
       "invalid value: floating point `3.4028236e38`, expected f32 at line 1 column 41"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_error<Outer>(c.text), c.error) << c.text;
    EXPECT_EQ(value_error<Outer>(c.text), without_place(c.error)) << c.text;
  }
}

TEST(Record, GenericMembersRoundTrip) {
  const auto outer = read<Outer>(
      R"({"size":1,"ratio":2.5,"weight":0.1,"items":[],"extra":{"b":[1,2.0],"a":null}})");
  EXPECT_EQ(write(outer),
            R"({"size":1,"ratio":2.5,"weight":0.1,"items":[],"extra":{"a":null,"b":[1,2.0]}})");
  // The detour through a generic value must lose nothing, including the difference between 1 and
  // 2.0.
  EXPECT_EQ(write(from_value<Outer>(to_value(outer))), write(outer));
}

TEST(Record, IndentedRecords) {
  Item item{"a", "中", 1, false};
  EXPECT_EQ(write(std::vector<Item>{item}, Style::kIndented),
            "[\n  {\n    \"id\": \"a\",\n    \"label\": \"中\",\n    \"count\": 1,\n"
            "    \"on\": false\n  }\n]");
  // An empty list stays on one line even in the indented style.
  EXPECT_EQ(write(std::vector<Item>{}, Style::kIndented), "[]");
}

// Lenient members, as outside answers are read: each reads what a lookup in the parsed value
// would find.
struct Fragment {
  // A number that is negative, above 4294967295 or written as 1.0 does not fit and leaves this
  // unset.
  std::optional<std::uint32_t> index;
  std::optional<std::string> id;
  static constexpr auto json_record() {
    return record("Fragment", field("index", &Fragment::index, kLenient),
                  field("id", &Fragment::id, kLenient));
  }
};

// Mixes one strict member with lenient ones, to show that leniency belongs to the field and not to
// the record.
struct Reply {
  std::optional<std::string> text;
  std::string strict;  // required, not lenient
  std::optional<std::vector<Fragment>> fragments;
  std::optional<Fragment> first;
  std::optional<bool> flag;
  std::optional<Value> anything;
  static constexpr auto json_record() {
    return record("Reply", field("text", &Reply::text, kLenient), field("strict", &Reply::strict),
                  field("fragments", &Reply::fragments, kLenient),
                  field("first", &Reply::first, kLenient), field("flag", &Reply::flag, kLenient),
                  field("anything", &Reply::anything, kLenient));
  }
};

// Gives index and id with "-" for an unset one, so {"index":1,"id":"a"} becomes "1/a" and an empty
// fragment "-/-".
std::string describe(const Fragment& fragment) {
  return (fragment.index ? std::to_string(*fragment.index) : "-") + "/" + fragment.id.value_or("-");
}

// Flattens the reply into one line. A missing list shows as "-", which keeps it apart from an
// empty list, shown as nothing.
std::string describe(const Reply& reply) {
  std::string out = "text=" + reply.text.value_or("-") + " fragments=";
  if (!reply.fragments) {
    out += "-";
  } else {
    for (const Fragment& fragment : *reply.fragments) out += "[" + describe(fragment) + "]";
  }
  out += " first=" + (reply.first ? describe(*reply.first) : std::string("-"));
  out += " flag=" + (reply.flag ? std::string(*reply.flag ? "true" : "false") : "-");
  out += " anything=" + (reply.anything ? dump(*reply.anything) : std::string("-"));
  return out;
}

TEST(Record, LenientMembersReadWhatALookupWouldFind) {
  struct Case {
    const char* name;
    const char* text;
    const char* read;
  };
  // List elements that do not fit are reset but keep their place, so four go in and four come out.
  // When a key comes twice the last one counts even if it does not fit, so first ends up unset and
  // does not keep its earlier value.
  const std::vector<Case> cases = {
      {"all_fit",
       R"({"strict":"s","text":"t","fragments":[{"index":1,"id":"a"}],"first":{"id":"b"},)"
       R"("flag":true,"anything":[1]})",
       "text=t fragments=[1/a] first=-/b flag=true anything=[1]"},
      {"missing", R"({"strict":"s"})", "text=- fragments=- first=- flag=- anything=-"},
      {"wrong_types",
       R"({"strict":"s","text":5,"fragments":{},"first":[1],"flag":"yes","anything":null})",
       "text=- fragments=- first=- flag=- anything=-"},
      {"misfit_elements_reset",
       R"({"strict":"s","fragments":[7,{"index":-1,"id":2},{"index":4294967296},{"index":1.0}]})",
       "text=- fragments=[-/-][-/-][-/-][-/-] first=- flag=- anything=-"},
      {"a_key_twice_keeps_the_last",
       R"({"strict":"s","text":"a","text":"b","first":{"id":"x"},"first":5})",
       "text=b fragments=- first=- flag=- anything=-"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(read<Reply>(c.text)), c.read) << c.name;
}

TEST(Record, LenientReadingStillRefusesBrokenJsonAndStrictMembers) {
  EXPECT_EQ(read_error<Reply>(R"({"text":5})"), "missing field `strict` at line 1 column 10");
  // The list would not fit a string member anyway, but it must still be valid JSON to be passed
  // over.
  EXPECT_EQ(read_error<Reply>(R"({"strict":"s","text":[1,}})"),
            "expected value at line 1 column 25");
  // At the top level a value that is no object gives an empty record. The array is not read by
  // position here, or index would be 1.
  EXPECT_EQ(describe(read_lenient<Fragment>("[1]")), "-/-");
  EXPECT_EQ(describe(read_lenient<Fragment>(R"({"index":2})")), "2/-");
  try {
    read_lenient<Fragment>("{} x");
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), "trailing characters at line 1 column 4");
  }
}

}  // namespace
}  // namespace quenlow::json
