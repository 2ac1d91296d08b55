/*
 * Matches bytes against a gitignore-style pattern, walking both with cursors and recursing only
 * where a star has to try several run lengths. wildmatch() wraps its arguments in Text cursors and
 * accepts kMatch alone; the other results steer the backtracking inside match(). Cursors are
 * passed by value, so a failed attempt leaves the caller's positions as they were. Path mode
 * decides at each star, `?` and class whether a slash may be taken.
 */
#include "support/glob/wildmatch.h"

#include <cctype>
#include <cstring>

namespace quenlow::glob {
namespace {

// kNoMatch lets an enclosing star try a longer run. kAbortAll ends the whole search: the text ran
// out or a class is malformed. kAbortToStarStar means a single star met a slash, so only a star
// that may cross slashes can go on.
enum Result { kMatch, kNoMatch, kAbortAll, kAbortToStarStar };

using Byte = unsigned char;

bool is_glob_special(Byte c) {
  return c == '*' || c == '?' || c == '[' || c == '\\';
}

bool class_is(const Byte* name, std::size_t length, const char* expected) {
  return std::strlen(expected) == length && std::memcmp(name, expected, length) == 0;
}

// A cursor over a text that ends at `end` and reads 0 there, like a C string.
struct Text {
  const Byte* at;
  const Byte* end;
  Byte peek(std::ptrdiff_t offset = 0) const { return at + offset < end ? at[offset] : 0; }
};

// Iterative port of git's dowild(); both texts are read as if NUL-terminated.
Result match(Text p, Text t, unsigned flags) {
  // A recursive call's pattern opens with a star only right after a '/', so its start counts as a
  // component boundary too.
  const Byte* pattern_start = p.at;
  for (; p.peek() != 0; ++t.at, ++p.at) {
    Byte p_ch = p.peek();
    Byte t_ch = t.peek();
    // Only a star can match nothing, so any other pattern byte fails once the text is used up.
    if (t_ch == 0 && p_ch != '*') return kAbortAll;
    switch (p_ch) {
      case '\\':
        // The next byte is compared as it stands. After a trailing backslash p_ch is 0, which t_ch
        // cannot be here, so nothing matches.
        ++p.at;
        p_ch = p.peek();
        [[fallthrough]];
      default:
        if (t_ch != p_ch) return kNoMatch;
        continue;
      case '?':
        if ((flags & kWildmatchPathname) && t_ch == '/') return kNoMatch;
        continue;
      case '*': {
        bool match_slash;
        ++p.at;
        if (p.peek() == '*') {
          // p.at is on the second star, so this is the byte before the first.
          const Byte* prev_p = p.at - 2;
          while (p.peek() == '*') ++p.at;
          if (!(flags & kWildmatchPathname)) {
            match_slash = true;  // without path mode "**" is "*"
          } else if ((prev_p < pattern_start || *prev_p == '/') &&
                     (p.peek() == 0 || p.peek() == '/' || (p.peek() == '\\' && p.peek(1) == '/'))) {
            // "foo/**/bar" also matches "foo/bar": try "**/" as matching nothing first.
            if (p.peek() == '/' && match(Text{p.at + 1, p.end}, t, flags) == kMatch) return kMatch;
            match_slash = true;
          } else {
            match_slash = false;  // "**" that is not a whole component acts like "*"
          }
        } else {
          match_slash = !(flags & kWildmatchPathname);
        }
        if (p.peek() == 0) {
          // A trailing "**" matches everything; a trailing "*" only what has no more slash.
          if (!match_slash && std::memchr(t.at, '/', static_cast<std::size_t>(t.end - t.at))) {
            return kNoMatch;
          }
          return kMatch;
        }
        if (!match_slash && p.peek() == '/') {
          // One "*" followed by "/" matches up to the next slash.
          const void* slash = std::memchr(t.at, '/', static_cast<std::size_t>(t.end - t.at));
          // A star that cannot cross a slash has to end at the next one, so there is one place to
          // go on from and no need to recurse.
          if (!slash) return kNoMatch;
          t.at = static_cast<const Byte*>(slash);
          // The loop's step moves both past their slashes.
          continue;
        }
        for (;;) {
          if (t_ch == 0) break;
          if (!is_glob_special(p.peek())) {
            // Skip ahead to the next place where the literal after the star can match.
            Byte literal = p.peek();
            while ((t_ch = t.peek()) != 0 && (match_slash || t_ch != '/')) {
              if (t_ch == literal) break;
              ++t.at;
            }
            if (t_ch != literal) return kNoMatch;
          }
          Result matched = match(p, t, flags);
          if (matched != kNoMatch) {
            // A star that may cross slashes ignores kAbortToStarStar from a star further right and
            // moves on; a match or kAbortAll is passed up.
            if (!match_slash || matched != kAbortToStarStar) return matched;
          } else if (!match_slash && t_ch == '/') {
            return kAbortToStarStar;
          }
          ++t.at;
          t_ch = t.peek();
        }
        // The rest of the pattern is not empty and does not open with a star, so it needs at least
        // one more byte.
        return kAbortAll;
      }
      case '[': {
        ++p.at;
        p_ch = p.peek();
        if (p_ch == '^') p_ch = '!';
        bool negated = p_ch == '!';
        if (negated) {
          ++p.at;
          p_ch = p.peek();
        }
        Byte prev_ch = 0;
        bool matched = false;
        // The body runs before ']' is looked for, so a ']' in first place is a member: "[]a]"
        // matches "]" and "a".
        do {
          // A class that is never closed fails the whole match.
          if (p_ch == 0) return kAbortAll;
          if (p_ch == '\\') {
            ++p.at;
            p_ch = p.peek();
            if (p_ch == 0) return kAbortAll;
            if (t_ch == p_ch) matched = true;
          } else if (p_ch == '-' && prev_ch && p.peek(1) && p.peek(1) != ']') {
            ++p.at;
            p_ch = p.peek();
            if (p_ch == '\\') {
              ++p.at;
              p_ch = p.peek();
              if (p_ch == 0) return kAbortAll;
            }
            if (t_ch <= p_ch && t_ch >= prev_ch) matched = true;
            p_ch = 0;  // so prev_ch becomes 0: no range may start at a range's end
          } else if (p_ch == '[' && p.peek(1) == ':') {
            const Byte* s = p.at + 2;
            p.at = s;
            while ((p_ch = p.peek()) != 0 && p_ch != ']') ++p.at;
            if (p_ch == 0) return kAbortAll;
            // Leaves out the closing colon: in "[:digit:]" the ']' lies 6 bytes after s, so length
            // is 5. "[:]" gives -1.
            std::ptrdiff_t length = p.at - s - 1;
            if (length < 0 || p.at[-1] != ':') {
              // No ":]": a plain '[' in the set.
              p.at = s - 2;
              p_ch = '[';
              if (t_ch == p_ch) matched = true;
              // In a do-while this still runs the condition, which steps past the '['.
              continue;
            }
            auto n = static_cast<std::size_t>(length);
            // t_ch is an unsigned byte, as the <cctype> functions require; their answers follow
            // the current C locale.
            int c = t_ch;
            if (class_is(s, n, "alnum")) {
              matched |= std::isalnum(c) != 0;
            } else if (class_is(s, n, "alpha")) {
              matched |= std::isalpha(c) != 0;
            } else if (class_is(s, n, "blank")) {
              matched |= c == ' ' || c == '\t';
            } else if (class_is(s, n, "cntrl")) {
              matched |= std::iscntrl(c) != 0;
            } else if (class_is(s, n, "digit")) {
              matched |= std::isdigit(c) != 0;
            } else if (class_is(s, n, "graph")) {
              matched |= std::isgraph(c) != 0;
            } else if (class_is(s, n, "lower")) {
              matched |= std::islower(c) != 0;
            } else if (class_is(s, n, "print")) {
              matched |= std::isprint(c) != 0;
            } else if (class_is(s, n, "punct")) {
              matched |= std::ispunct(c) != 0;
            } else if (class_is(s, n, "space")) {
              matched |= std::isspace(c) != 0;
            } else if (class_is(s, n, "upper")) {
              matched |= std::isupper(c) != 0;
            } else if (class_is(s, n, "xdigit")) {
              matched |= std::isxdigit(c) != 0;
            } else {
              return kAbortAll;  // an unknown class name
            }
            // Keeps a named class from starting a range: the '-' in "[[:digit:]-z]" is a plain
            // member.
            p_ch = 0;
          } else if (t_ch == p_ch) {
            matched = true;
          }
        } while (prev_ch = p_ch, ++p.at, (p_ch = p.peek()) != ']');
        // In path mode a class does not take a slash, not even "[/]" or "[!a]".
        if (matched == negated || ((flags & kWildmatchPathname) && t_ch == '/')) return kNoMatch;
        continue;
      }
    }
  }
  // Left-over text is kNoMatch and not an abort, since a longer star run may use it up: "*a" on
  // "aba" fails at the first a and matches at the last.
  return t.peek() != 0 ? kNoMatch : kMatch;
}

}  // namespace

bool wildmatch(std::string_view pattern, std::string_view text, unsigned flags) {
  auto bytes = [](std::string_view s) {
    const auto* begin = reinterpret_cast<const Byte*>(s.data());
    return Text{begin, begin + s.size()};
  };
  return match(bytes(pattern), bytes(text), flags) == kMatch;
}

}  // namespace quenlow::glob
