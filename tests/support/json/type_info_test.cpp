/*
 * Checks the descriptions that type_info derives from a type, by which code can walk a record's
 * fields without having an object of it. Each description gives a shape and a name, and leads on
 * to its fields or its element type.
 */
#include "support/json/type_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quenlow::json {
namespace {

struct Inner {
  std::int32_t n = 0;
  static constexpr auto json_record() { return record("Inner", field("n", &Inner::n)); }
};

// Has one field for each shape and option under test. The name given to record() is "Outer", and
// that is the name reported, not the name of the C++ type.
struct TypedOuter {
  std::string name;
  std::optional<std::uint16_t> port;
  bool flag = false;
  std::optional<std::string> note;
  std::vector<Inner> items;
  std::map<std::string, float> weights;
  Value extra;

  static constexpr auto json_record() {
    return record("Outer", field("name", &TypedOuter::name), field("port", &TypedOuter::port),
                  field("flag", &TypedOuter::flag, kDefaulted),
                  field("note", &TypedOuter::note, kSkipIfNone), field("items", &TypedOuter::items),
                  field("weights", &TypedOuter::weights), field("extra", &TypedOuter::extra));
  }
};

TEST(TypeInfo, DescribesARecordFieldByField) {
  constexpr const TypeInfo& outer = type_info<TypedOuter>();
  // The description is a constant, so its shape can be tested at compile time.
  static_assert(outer.shape == Shape::kRecord);
  EXPECT_EQ(outer.name, "Outer");
  // Has to stop the test on a mismatch, as the loop below indexes seven fields.
  ASSERT_EQ(outer.fields.size(), 7u);
  struct Expected {
    const char* name;
    Shape shape;
    bool required;
    bool omitted;
  };
  // A field is required unless it is optional or has a default. The generic value is required too,
  // although it could hold null. Only the field marked kSkipIfNone counts as omitted.
  const Expected expected[] = {
      {"name", Shape::kString, true, false}, {"port", Shape::kOptional, false, false},
      {"flag", Shape::kBool, false, false},  {"note", Shape::kOptional, false, true},
      {"items", Shape::kList, true, false},  {"weights", Shape::kMap, true, false},
      {"extra", Shape::kValue, true, false},
  };
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(outer.fields[i].name, expected[i].name);
    EXPECT_EQ(outer.fields[i].type->shape, expected[i].shape) << expected[i].name;
    EXPECT_EQ(outer.fields[i].required, expected[i].required) << expected[i].name;
    EXPECT_EQ(outer.fields[i].omitted, expected[i].omitted) << expected[i].name;
  }
}

TEST(TypeInfo, NamesTheScalarsAndFollowsTheElements) {
  const TypeInfo& outer = type_info<TypedOuter>();
  EXPECT_EQ(outer.fields[1].type->element->name, "u16");
  // Comparing addresses works because a type has a single description, shared by whatever refers
  // to it.
  EXPECT_EQ(outer.fields[4].type->element, &type_info<Inner>());
  EXPECT_EQ(outer.fields[4].type->element->fields[0].type->name, "i32");
  EXPECT_EQ(outer.fields[5].type->element->name, "f32");
  EXPECT_EQ(type_info<double>().name, "f64");
  // const and the reference are stripped first, so both spellings lead to the same description.
  EXPECT_EQ(&type_info<const std::string&>(), &type_info<std::string>());
}

}  // namespace
}  // namespace quenlow::json
