// CSS selector groups of the subset the program queries pages with: type and universal
// selectors, classes, ids, attribute tests ([a], =, ~=, |=, ^=, $=, *=, with an optional i
// flag), the descendant and child combinators, and groups separated by commas.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::html {

// A selector text outside the subset; what() names the problem and its byte offset.
class SelectorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class AttributeMatch {
  kExists,     // [a]
  kEquals,     // [a=v]
  kIncludes,   // [a~=v]: one of the blank-separated words
  kDashMatch,  // [a|=v]: v, or v followed by "-"
  kPrefix,     // [a^=v]
  kSuffix,     // [a$=v]
  kSubstring,  // [a*=v]
};

struct AttributeTest {
  std::string name;  // ASCII lower case
  AttributeMatch match = AttributeMatch::kExists;
  std::string value;
  bool ignore_case = false;  // the "i" flag: ASCII case ignored in the value
};

// One compound selector: all of its tests hold for one element.
struct Compound {
  std::string tag;  // ASCII lower case; empty for any element
  std::vector<std::string> classes;
  std::vector<std::string> ids;
  std::vector<AttributeTest> attributes;
};

enum class Combinator { kDescendant, kChild };

// Compounds from the outermost to the subject; combinators[i] joins compounds[i] and [i + 1].
struct ComplexSelector {
  std::vector<Compound> compounds;
  std::vector<Combinator> combinators;
};

// An immutable parsed group; any thread may match with it.
class Selector {
 public:
  // The most compounds one selector of a group may chain.
  static constexpr std::size_t kMaxCompounds = 32;

  // Parses a selector group; throws SelectorError for text outside the subset.
  static Selector parse(std::string_view text);

  const std::vector<ComplexSelector>& alternatives() const { return alternatives_; }

 private:
  std::vector<ComplexSelector> alternatives_;
};

}  // namespace quenlow::html
