// Selector matching in one pass down the tree. For every compound of a selector, a bit says
// whether the compounds before it are already matched by ancestors: "persistent" bits hold for
// every descendant (after a descendant combinator), "immediate" bits only for the children of
// the element that set them (after a child combinator). Each element is tested once against
// the compounds its bits allow, so a query costs O(elements × compounds), however deep the tree.
#include <gumbo.h>

#include <cstdint>
#include <cstring>

#include "support/html/node.h"
#include "support/text/case_map.h"

namespace quenlow::html::detail {
namespace {

using Mask = std::uint64_t;

bool equals_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool is_ascii_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// True when the blank-separated words of `list` include `word`.
bool has_word(std::string_view list, std::string_view word, bool ignore_case) {
  // An empty word is never found, and a `word` that contains a blank can't match either, as no
  // token holds one.
  if (word.empty()) return false;
  std::size_t pos = 0;
  while (pos < list.size()) {
    while (pos < list.size() && is_ascii_blank(list[pos])) ++pos;
    std::size_t end = pos;
    while (end < list.size() && !is_ascii_blank(list[end])) ++end;
    const std::string_view token = list.substr(pos, end - pos);
    if (!token.empty() && (ignore_case ? equals_ascii_ci(token, word) : token == word)) {
      return true;
    }
    pos = end;
  }
  return false;
}

bool starts_with(std::string_view text, std::string_view part, bool ignore_case) {
  if (part.size() > text.size()) return false;
  const auto head = text.substr(0, part.size());
  return ignore_case ? equals_ascii_ci(head, part) : head == part;
}

bool ends_with(std::string_view text, std::string_view part, bool ignore_case) {
  if (part.size() > text.size()) return false;
  const auto tail = text.substr(text.size() - part.size());
  return ignore_case ? equals_ascii_ci(tail, part) : tail == part;
}

bool contains(std::string_view text, std::string_view part, bool ignore_case) {
  if (!ignore_case) return text.find(part) != std::string_view::npos;
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (equals_ascii_ci(text.substr(i, part.size()), part)) return true;
  }
  return false;
}

bool attribute_holds(const AttributeTest& test, std::string_view value) {
  const bool ci = test.ignore_case;
  switch (test.match) {
    case AttributeMatch::kExists:
      return true;
    case AttributeMatch::kEquals:
      return ci ? equals_ascii_ci(value, test.value) : value == test.value;
    case AttributeMatch::kIncludes:
      return has_word(value, test.value, ci);
    case AttributeMatch::kDashMatch:
      // The length test comes first and keeps the index in range. For the value "en", "en-US"
      // matches by its "-" at index 2, while "english" has "g" there and fails.
      return (ci ? equals_ascii_ci(value, test.value) : value == test.value) ||
             (value.size() > test.value.size() && value[test.value.size()] == '-' &&
              starts_with(value, test.value, ci));
    // An empty value never matches these three.
    case AttributeMatch::kPrefix:
      return !test.value.empty() && starts_with(value, test.value, ci);
    case AttributeMatch::kSuffix:
      return !test.value.empty() && ends_with(value, test.value, ci);
    case AttributeMatch::kSubstring:
      return !test.value.empty() && contains(value, test.value, ci);
  }
  return false;
}

// A compound with its type test resolved to the parser's tag numbers.
struct CompiledCompound {
  const Compound* compound;
  bool any_tag;
  GumboTag tag;  // GUMBO_TAG_UNKNOWN: compare the element's own name
};

struct CompiledSelector {
  std::vector<CompiledCompound> compounds;
  Mask child_after = 0;  // bit k: a child combinator follows compound k
};

// Done once per query, so the walk compares tag numbers instead of strings for names the parser
// knows. The results keep pointers into `selector`, which must outlive them.
std::vector<CompiledSelector> compile(const Selector& selector) {
  std::vector<CompiledSelector> out;
  for (const ComplexSelector& complex : selector.alternatives()) {
    CompiledSelector compiled;
    for (const Compound& compound : complex.compounds) {
      const bool any = compound.tag.empty();
      compiled.compounds.push_back(
          {&compound, any, any ? GUMBO_TAG_UNKNOWN : gumbo_tag_enum(compound.tag.c_str())});
    }
    for (std::size_t i = 0; i < complex.combinators.size(); ++i) {
      if (complex.combinators[i] == Combinator::kChild) compiled.child_after |= Mask{1} << i;
    }
    out.push_back(std::move(compiled));
  }
  return out;
}

bool matches(const CompiledCompound& compiled, const GumboNode& node) {
  const GumboElement& element = node.v.element;
  if (!compiled.any_tag) {
    // A name the parser does not know can only match an element whose tag it does not know either;
    // the two names are then compared as text.
    if (compiled.tag != GUMBO_TAG_UNKNOWN) {
      if (element.tag != compiled.tag) return false;
    } else if (element.tag != GUMBO_TAG_UNKNOWN || !has_tag_name(node, compiled.compound->tag)) {
      return false;
    }
  }
  const Compound& compound = *compiled.compound;
  if (!compound.classes.empty()) {
    const auto classes = attribute(node, "class");
    if (!classes) return false;
    for (const std::string& name : compound.classes) {
      if (!has_word(*classes, name, false)) return false;
    }
  }
  if (!compound.ids.empty()) {
    const auto id = attribute(node, "id");
    if (!id) return false;
    for (const std::string& name : compound.ids) {
      if (*id != name) return false;
    }
  }
  for (const AttributeTest& test : compound.attributes) {
    const auto value = attribute(node, test.name);
    if (!value || !attribute_holds(test, *value)) return false;
  }
  return true;
}

// The bits of one element's children from its parent's, and whether the element matches.
// `in` and `out` hold two masks per selector: persistent, then immediate.
bool step(const std::vector<CompiledSelector>& selectors, const Mask* in, Mask* out,
          const GumboNode& node) {
  bool matched = false;
  for (std::size_t s = 0; s < selectors.size(); ++s) {
    const CompiledSelector& selector = selectors[s];
    // Needs at least one compound, which the selector parser ensures; with none, `size() - 1`
    // would wrap.
    const std::size_t last = selector.compounds.size() - 1;
    // Persistent bits are inherited and only grow on the way down. Immediate bits start empty at
    // each element, so one set by a child combinator lasts a single level.
    Mask persistent = in[2 * s];
    Mask immediate = 0;
    // For "div > p span", a div has bit 0 active and sets immediate bit 1 for its children. A p
    // child has bits 0 and 1 active, matches compound 1 and sets persistent bit 2. A span at any
    // depth below it then matches compound 2, the last.
    Mask active = in[2 * s] | in[2 * s + 1];
    while (active != 0) {
      // Takes the lowest set bit, which the next line clears: 0b101 gives 0, then 2.
      const auto k = static_cast<std::size_t>(__builtin_ctzll(active));
      active &= active - 1;
      if (!matches(selector.compounds[k], node)) continue;
      // The last compound sets no bit, so `k + 1` stays a valid index. The loop goes on after a
      // match, as the element's descendants still need the bits its other compounds set.
      if (k == last) {
        matched = true;
      } else if (selector.child_after & (Mask{1} << k)) {
        immediate |= Mask{1} << (k + 1);
      } else {
        persistent |= Mask{1} << (k + 1);
      }
    }
    out[2 * s] = persistent;
    out[2 * s + 1] = immediate;
  }
  return matched;
}

}  // namespace

std::string tag_name(const GumboNode& node) {
  const GumboElement& element = node.v.element;
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  // A copy, because gumbo_tag_from_original_text narrows the piece in place to the bare name.
  // original_tag points into the parsed text, so that text must outlive the tree.
  GumboStringPiece piece = element.original_tag;
  gumbo_tag_from_original_text(&piece);
  return text::to_ascii_lower(piece.data == nullptr ? std::string_view()
                                                    : std::string_view(piece.data, piece.length));
}

bool has_tag_name(const GumboNode& node, std::string_view lower_name) {
  const GumboElement& element = node.v.element;
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag) == lower_name;
  GumboStringPiece piece = element.original_tag;
  gumbo_tag_from_original_text(&piece);
  // An element without a tag in the source has null data and matches no name here.
  return piece.data != nullptr &&
         equals_ascii_ci(std::string_view(piece.data, piece.length), lower_name);
}

std::optional<std::string_view> attribute(const GumboNode& node, std::string_view name) {
  const GumboVector& attributes = node.v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
    // Gumbo gives some SVG attributes mixed case, such as viewBox, so a lower-case `name` finds
    // them only when case is ignored. The returned view points into the tree.
    if (equals_ascii_ci(attribute->name, name)) return std::string_view(attribute->value);
  }
  return std::nullopt;
}

std::vector<Element> select_below(const GumboNode* scope, const Selector& selector,
                                  SelectMode mode) {
  const std::vector<CompiledSelector> selectors = compile(selector);
  const std::size_t width = 2 * selectors.size();

  // The bits at the scope, from the root down to it.
  std::vector<Mask> start(width, 0);
  // Bit 0 is persistent for each selector: the first compound has nothing before it and may match
  // at any depth.
  for (std::size_t s = 0; s < selectors.size(); ++s) start[2 * s] = 1;
  std::vector<const GumboNode*> path;
  // The scope itself is on the path, so it can serve as an ancestor in a selector. For a document
  // node the path stays empty and only bit 0 is set.
  for (const GumboNode* node = scope; node != nullptr && is_element(*node); node = node->parent) {
    path.push_back(node);
  }
  std::vector<Mask> next(width, 0);
  // The path was gathered from the scope upward, so it is walked backwards, outermost element
  // first. The result of step is ignored: these elements are not below the scope.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    step(selectors, start.data(), next.data(), **it);
    start.swap(next);
  }

  std::vector<Element> out;
  struct Frame {
    const GumboVector* children;
    unsigned next;
  };
  std::vector<Frame> stack{{&children_of(*scope), 0}};
  std::vector<Mask> masks = std::move(start);  // `width` entries per frame
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.children->length) {
      stack.pop_back();
      // Frames and masks are pushed and popped together, so the last `width` entries belong to the
      // top frame.
      masks.resize(masks.size() - width);
      continue;
    }
    const auto* child = static_cast<const GumboNode*>(top.children->data[top.next++]);
    if (!is_element(*child)) continue;
    // An index, not a pointer, since the resize may move the vector's storage; the pointers are
    // taken after it.
    const std::size_t base = masks.size() - width;
    masks.resize(masks.size() + width);
    if (step(selectors, masks.data() + base, masks.data() + base + width, *child)) {
      out.emplace_back(child);
      if (mode == SelectMode::kFirst) return out;
      if (mode == SelectMode::kOutermost) {
        // The child gets no frame, so its masks go too and its whole subtree is skipped; matches
        // nested in it are not visited.
        masks.resize(masks.size() - width);
        continue;
      }
    }
    // May move the frames, so `top` must not be used after this.
    stack.push_back({&child->v.element.children, 0});
  }
  return out;
}

}  // namespace quenlow::html::detail
