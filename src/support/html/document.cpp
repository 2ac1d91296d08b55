#include "support/html/document.h"

#include <fmt/format.h>
#include <gumbo.h>

#include <csetjmp>

#include "support/html/arena.h"
#include "support/html/node.h"

namespace quenlow::html {
namespace {

using Clock = std::chrono::steady_clock;

// How many allocations pass between two looks at the clock and the stop token. The parser
// allocates for every element it makes, so the checks keep pace even in its quadratic cases.
constexpr unsigned kCheckEvery = 16;

// The parser's allocator, with the parse's limits: when one is reached, the allocation does not
// return but jumps back to parse_within. The parser keeps no state outside its own allocations,
// which all live in the arena, so abandoning it half-way leaks nothing.
struct LimitedParse {
  detail::Arena* arena = nullptr;
  const ParseLimits* limits = nullptr;
  Clock::time_point deadline{};
  unsigned countdown = kCheckEvery;
  bool cancelled = false;
  std::jmp_buf escape;
};

void* allocate_within(void* userdata, std::size_t size) {
  auto* parse = static_cast<LimitedParse*>(userdata);
  if (--parse->countdown == 0) {
    parse->countdown = kCheckEvery;
    if (parse->limits->stop.stop_requested()) {
      parse->cancelled = true;
      std::longjmp(parse->escape, 1);
    }
    if (parse->limits->time_limit && Clock::now() >= parse->deadline) {
      std::longjmp(parse->escape, 1);
    }
  }
  return parse->arena->allocate(size);
}

void release_within(void* userdata, void* block) {
  static_cast<LimitedParse*>(userdata)->arena->release(block);
}

// Nothing with a destructor lives in this frame or between it and the jump.
GumboOutput* parse_within(const GumboOptions* options, LimitedParse* parse, const char* text,
                          std::size_t size) {
  if (setjmp(parse->escape) != 0) return nullptr;
  return gumbo_parse_with_options(options, text, size);
}

}  // namespace

struct Document::Impl {
  // The arena owns every byte of the tree; the parser's own destroy pass (which recurses once
  // per nesting level) never runs.
  detail::Arena arena;
  GumboOutput* output = nullptr;
};

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Document Document::parse(std::string_view text, const ParseLimits& limits) {
  auto impl = std::make_unique<Impl>();
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // parse errors are not kept
  if (!limits.time_limit && !limits.stop.stop_possible()) {
    options.allocator = &detail::Arena::allocate_for;
    options.deallocator = &detail::Arena::release_for;
    options.userdata = &impl->arena;
    impl->output = gumbo_parse_with_options(&options, text.data(), text.size());
    return Document(std::move(impl));
  }
  LimitedParse parse;
  parse.arena = &impl->arena;
  parse.limits = &limits;
  parse.deadline = Clock::now() + limits.time_limit.value_or(Clock::duration{});
  options.allocator = &allocate_within;
  options.deallocator = &release_within;
  options.userdata = &parse;
  impl->output = parse_within(&options, &parse, text.data(), text.size());
  if (impl->output == nullptr) {
    if (parse.cancelled) throw ParseError("parsing cancelled", true);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*limits.time_limit);
    throw ParseError(fmt::format("parsing took longer than {} ms", ms.count()), false);
  }
  return Document(std::move(impl));
}

std::size_t Document::memory_bytes() const {
  return impl_->arena.reserved();
}

Element Document::root() const {
  return Element(impl_->output->root);
}

std::vector<Element> Document::select(const Selector& selector) const {
  return detail::select_below(impl_->output->document, selector, detail::SelectMode::kAll);
}

std::vector<Element> Document::select_outermost(const Selector& selector) const {
  return detail::select_below(impl_->output->document, selector, detail::SelectMode::kOutermost);
}

std::optional<Element> Document::select_first(const Selector& selector) const {
  auto found = detail::select_below(impl_->output->document, selector, detail::SelectMode::kFirst);
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::string Element::tag_name() const {
  return detail::tag_name(*detail::as_node(node_));
}

std::optional<std::string_view> Element::attribute(std::string_view name) const {
  return detail::attribute(*detail::as_node(node_), name);
}

std::string Element::text() const {
  std::string out;
  detail::for_each_text(*detail::as_node(node_), [&out](std::string_view piece) { out += piece; });
  return out;
}

void Element::for_each_text(const std::function<void(std::string_view)>& visit) const {
  detail::for_each_text(*detail::as_node(node_), visit);
}

std::vector<Element> Element::select(const Selector& selector) const {
  return detail::select_below(detail::as_node(node_), selector, detail::SelectMode::kAll);
}

std::optional<Element> Element::select_first(const Selector& selector) const {
  auto found = detail::select_below(detail::as_node(node_), selector, detail::SelectMode::kFirst);
  if (found.empty()) return std::nullopt;
  return found.front();
}

}  // namespace quenlow::html
