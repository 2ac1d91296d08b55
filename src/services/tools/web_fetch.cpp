// WebFetch: one page read into its title and its longest block of readable text.
#include <fmt/format.h>

#include <chrono>
#include <optional>

#include "services/search/web_request.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"
#include "services/tools/tool_row.h"
#include "support/html/document.h"
#include "support/html/selector.h"
#include "support/http/client.h"
#include "support/http/status_text.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::tools {
namespace {

constexpr std::uint64_t kDefaultLength = 10'000;
constexpr std::chrono::milliseconds kFetchTimeout{15'000};
constexpr std::chrono::milliseconds kParseLimit{10'000};

struct Readable {
  std::string title;
  std::string content;
};

// The title element's text (trimmed; "Untitled" without one) and the longest collapsed text of
// the content candidates, counted in bytes, the first of equal ones kept. A candidate inside
// another never wins (its collapsed text is a piece of the outer one's, so never longer), which
// makes the outermost candidates enough: each part of the page is read once.
Readable readable(const html::Document& document) {
  static const html::Selector kTitle = html::Selector::parse("title");
  static const html::Selector kCandidates =
      html::Selector::parse("article, main, .content, .article-body, #content, body");
  static const html::Selector kBody = html::Selector::parse("body");

  Readable out;
  const auto title = document.select_first(kTitle);
  out.title = title ? std::string(text::trim(title->text())) : "Untitled";
  for (const html::Element& candidate : document.select_outermost(kCandidates)) {
    std::string collapsed = text::collapse_white_space(candidate.text());
    if (collapsed.size() > out.content.size()) out.content = std::move(collapsed);
  }
  if (out.content.empty()) {
    // Only white space is left: the body's text nodes joined by blanks.
    if (const auto body = document.select_first(kBody)) {
      bool first = true;
      body->for_each_text([&](std::string_view piece) {
        if (!first) out.content += ' ';
        first = false;
        out.content += piece;
      });
    }
  }
  return out;
}

std::string cut(const std::string& text, std::uint64_t limit) {
  const std::size_t total = text::char_count(text);
  if (total <= limit) return text;
  return fmt::format("{}...\n[content truncated, {} total chars]",
                     text::take_chars(text, static_cast<std::size_t>(limit)), total);
}

constexpr std::string_view kWebFetchDescription =
    "Fetches and parses the content of a web page. Returns the page title and main text "
    "content with HTML tags stripped. Use it to read documentation pages (e.g. after "
    "WebSearch) to learn unfamiliar technology before answering.";

struct WebFetchArgs {
  std::string url;
  std::uint64_t max_length = kDefaultLength;

  static constexpr auto json_record() {
    return json::record("WebFetchArgs",
                        json::field("url", &WebFetchArgs::url)
                            .describe("The URL to fetch")
                            .required("url is required"),
                        json::field("max_length", &WebFetchArgs::max_length)
                            .describe("Maximum content length in characters. Default: 10000.")
                            .offers_default());
  }
};

std::string web_fetch(const WebFetchArgs& args, const ToolContext& context) {
  const std::string* url = &args.url;
  const std::uint64_t limit = args.max_length;

  // Only http and https go out (the client refuses every other scheme, on redirects too);
  // redirects are followed up to ten times, each hop to a public address only unless the
  // environment allows more; the decoded body stops at its cap as it arrives.
  const http::Client client(http::ClientOptions{
      .total_timeout = kFetchTimeout, .user_agent = std::string(search::kDesktopUserAgent)});
  http::Request request = http::Request::get(*url);
  request.max_body_bytes = search::kMaxBodyBytes;
  request.address_policy = search::fetch_address_policy();
  std::optional<http::ResponseStream> stream;
  try {
    stream.emplace(client.open(request, context.cancel));
  } catch (const http::Error& e) {
    throw ToolError(fmt::format("Failed to fetch URL: {}", e.what()));
  }
  if (!stream->head().is_success()) {
    throw ToolError(fmt::format("HTTP error: {}", http::status_text(stream->status())));
  }
  std::string text;
  try {
    // A body past the cap (or an endless or compressed one) is used as far as the cap.
    const search::Body body = search::read_body(*stream);
    text = search::decode_page(stream->head(), body.bytes);
  } catch (const http::Error& e) {
    throw ToolError(fmt::format("Failed to read response: {}", e.what()));
  }
  stream.reset();

  std::optional<html::Document> document;
  try {
    document.emplace(html::Document::parse(
        text, {.time_limit = kParseLimit, .stop = context.cancel.stop_token()}));
  } catch (const html::ParseError& e) {
    throw ToolError(fmt::format("Failed to read response: {}", e.what()));
  }
  const Readable page = readable(*document);
  return fmt::format("Title: {}\nURL: {}\n\n{}", page.title, *url, cut(page.content, limit));
}

}  // namespace

constinit const Tool kWebFetchTool = tool<&web_fetch>("WebFetch", kWebFetchDescription, kReadOnly);

}  // namespace quenlow::services::tools
