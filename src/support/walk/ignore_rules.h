// The rules of one ignore file (.gitignore, .ignore, .git/info/exclude or the global excludes
// file), read and matched the way git does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::walk {

enum class RuleMatch {
  kNone,       // no rule speaks about the path
  kIgnore,     // the last matching rule ignores it
  kWhitelist,  // the last matching rule is a negation ("!pattern")
};

class IgnoreRules {
 public:
  IgnoreRules() = default;
  // Parses the text of an ignore file: one pattern per line, blank lines and "#" comments
  // skipped, trailing blanks dropped unless escaped, "\r\n" endings, a leading byte-order mark.
  static IgnoreRules parse(std::string_view content);

  bool empty() const { return rules_.empty(); }
  std::size_t size() const { return rules_.size(); }

  // What the rules say about `path`, relative to the folder the file applies to ("a/b.txt");
  // `is_dir` tells whether it is a folder (patterns ending in "/" match folders only).
  RuleMatch match(std::string_view path, bool is_dir) const;

 private:
  struct Rule {
    std::string pattern;             // without "!" and trailing "/"
    std::size_t literal_prefix = 0;  // bytes before the first wildcard
    bool negative = false;
    bool directory_only = false;
    bool basename_only = false;  // no "/" in it: matched against the last path component
    bool ends_with = false;      // "*literal": a suffix test on the name
  };

  static bool matches(const Rule& rule, std::string_view path, std::string_view basename);

  std::vector<Rule> rules_;
};

}  // namespace quenlow::walk
