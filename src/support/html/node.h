// Internal to support/html: reading the parser's nodes and matching selectors on them.
#pragma once

#include <gumbo.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/html/document.h"
#include "support/html/selector.h"

namespace quenlow::html::detail {

inline const GumboNode* as_node(const void* node) {
  return static_cast<const GumboNode*>(node);
}

inline bool is_element(const GumboNode& node) {
  return node.type == GUMBO_NODE_ELEMENT || node.type == GUMBO_NODE_TEMPLATE;
}

inline bool is_text(const GumboNode& node) {
  return node.type == GUMBO_NODE_TEXT || node.type == GUMBO_NODE_CDATA ||
         node.type == GUMBO_NODE_WHITESPACE;
}

// The children of a document or element node.
inline const GumboVector& children_of(const GumboNode& node) {
  return node.type == GUMBO_NODE_DOCUMENT ? node.v.document.children : node.v.element.children;
}

// The element's local name in ASCII lower case.
std::string tag_name(const GumboNode& element);
// True when the element's local name equals `lower_name` (ASCII lower case).
bool has_tag_name(const GumboNode& element, std::string_view lower_name);

std::optional<std::string_view> attribute(const GumboNode& element, std::string_view name);

// Every text node below `node`, in document order, without recursion.
template <typename Visit>
void for_each_text(const GumboNode& node, Visit&& visit) {
  if (is_text(node)) {
    visit(std::string_view(node.v.text.text));
    return;
  }
  if (!is_element(node) && node.type != GUMBO_NODE_DOCUMENT) return;
  struct Frame {
    const GumboVector* children;
    unsigned next;
  };
  std::vector<Frame> stack{{&children_of(node), 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.children->length) {
      stack.pop_back();
      continue;
    }
    const auto* child = static_cast<const GumboNode*>(top.children->data[top.next++]);
    if (is_text(*child)) {
      visit(std::string_view(child->v.text.text));
    } else if (is_element(*child)) {
      stack.push_back({&child->v.element.children, 0});
    }
  }
}

enum class SelectMode {
  kAll,        // every match
  kFirst,      // the first match only
  kOutermost,  // matches, without looking inside them
};

// The elements below `scope` (a document or element node, not itself) matching `selector`, in
// document order.
std::vector<Element> select_below(const GumboNode* scope, const Selector& selector,
                                  SelectMode mode);

}  // namespace quenlow::html::detail
