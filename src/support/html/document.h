// An HTML document parsed the way browsers parse (HTML5 tree construction, any input accepted),
// and handles to its elements.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quenlow::html {

class Selector;

// What may stop a parse before the end: parsing is linear for ordinary pages but quadratic in
// the nesting depth (thousands of unclosed elements), so pages from outside get a time limit.
struct ParseLimits {
  std::optional<std::chrono::steady_clock::duration> time_limit{};  // none: no limit
  std::stop_token stop{};  // a stop request ends the parse too
};

// A parse ended by its limits; nothing of the document is kept.
class ParseError : public std::runtime_error {
 public:
  ParseError(const std::string& message, bool cancelled)
      : std::runtime_error(message), cancelled_(cancelled) {}
  bool cancelled() const noexcept { return cancelled_; }

 private:
  bool cancelled_;
};

// A handle to one element of a Document; valid while that Document lives. Cheap to copy.
class Element {
 public:
  // The local name in ASCII lower case ("div", "svg", a custom element's name).
  std::string tag_name() const;

  // The value of the attribute `name` (ASCII lower case), character references decoded;
  // none when the element has no such attribute.
  std::optional<std::string_view> attribute(std::string_view name) const;

  // Every text node below the element in document order, joined without a separator (the text
  // of script and style elements included, comments left out).
  std::string text() const;

  // Calls `visit` with each text node below the element, in document order.
  void for_each_text(const std::function<void(std::string_view)>& visit) const;

  // Elements below this one (not itself) that match `selector`, in document order, each once.
  // A selector's ancestors may lie outside this element, as with querySelectorAll.
  std::vector<Element> select(const Selector& selector) const;
  // The first of select(selector), none when nothing matches.
  std::optional<Element> select_first(const Selector& selector) const;

  bool operator==(const Element&) const = default;

  // Internal: the parser's node this handle stands for.
  const void* node() const { return node_; }
  explicit Element(const void* node) : node_(node) {}

 private:
  const void* node_;
};

// Move-only; owns the whole tree. One thread at a time.
class Document {
 public:
  // Parses UTF-8 text (invalid bytes read as U+FFFD). Any input is a document: text that is not
  // HTML ends up as the text of the body element. Throws ParseError only when `limits` end the
  // parse: "parsing took longer than {N} ms" or "parsing cancelled".
  static Document parse(std::string_view text, const ParseLimits& limits = {});

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  // The html element.
  Element root() const;

  // Bytes the tree holds (the arena's chunks).
  std::size_t memory_bytes() const;

  // Every element of the document matching `selector` (the html element included), in
  // document order, each once.
  std::vector<Element> select(const Selector& selector) const;
  std::optional<Element> select_first(const Selector& selector) const;

  // The matching elements that have no matching ancestor, in document order: select() without
  // the matches nested inside earlier ones.
  std::vector<Element> select_outermost(const Selector& selector) const;

 private:
  struct Impl;
  explicit Document(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
};

}  // namespace quenlow::html
