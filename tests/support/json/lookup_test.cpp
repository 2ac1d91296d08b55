/*
 * Checks two lookups in parsed JSON: collecting the strings of an array, and following a JSON
 * Pointer to a value or to nullptr.
 */
#include "support/json/lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json/json.h"

namespace quenlow::json {
namespace {

TEST(StringElements, OnlyStringsOfAnArray) {
  EXPECT_EQ(string_elements(parse(R"(["a",1,null,"b"])")), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(string_elements(parse("[]")).empty());
  // A lone string is not treated as a list of one.
  EXPECT_TRUE(string_elements(parse(R"("a")")).empty());
}

TEST(FindPointer, SelectsAsRfc6901Says) {
  const Value root =
      parse(R"({"a":{"b":[10,{"c":"x"}]},"":1,"m~n":2,"s/t":3,"0":"key zero","list":["first"]})");
  // The empty pointer selects the root, while "/" selects the member whose key is empty. In a key,
  // ~0 stands for ~ and ~1 for a slash. The token 0 is a key in an object and an index in an
  // array.
  const std::vector<std::pair<std::string, std::string>> found = {
      {"", dump(root)}, {"/a/b/0", "10"}, {"/a/b/1/c", "\"x\""},  {"/", "1"},
      {"/m~0n", "2"},   {"/s~1t", "3"},   {"/0", "\"key zero\""}, {"/list/0", "\"first\""},
  };
  for (const auto& [pointer, value] : found) {
    const Value* at = find_pointer(root, pointer);
    ASSERT_NE(at, nullptr) << pointer;
    EXPECT_EQ(dump(*at), value) << pointer;
  }
  // An index with a leading zero, a "-" or an empty token selects nothing in an array.
  for (const std::string pointer :
       {"a", "/missing", "/a/b/2", "/a/b/01", "/a/b/-", "/a/b/x", "/a/b/0/deeper", "/list/"}) {
    EXPECT_EQ(find_pointer(root, pointer), nullptr) << pointer;
  }
}

}  // namespace
}  // namespace quenlow::json
