/*
 * Fetches and decodes the answers of outside searches under one set of limits. The get functions
 * go through open and read, which apply the timeout, body cap and cancellation, and then decode
 * the bytes. They turn HTTP errors into an empty optional, while open and read let them through.
 * Parsing HTML is a separate step on text already fetched.
 */
#include "services/search/search_client.h"

#include "support/json/error.h"
#include "support/json/json.h"
#include "support/log/logger.h"

namespace quenlow::services::search {

// `http_` is built from `options_`, not from the moved-from parameter. This relies on `options_`
// being declared before `http_` in the class, as members are initialized in that order.
SearchClient::SearchClient(SearchClientOptions options)
    : options_(std::move(options)),
      http_(http::ClientOptions{.total_timeout = options_.timeout,
                                .user_agent = std::string(kDesktopUserAgent)}) {}

http::ResponseStream SearchClient::open(const std::string& url,
                                        const http::Headers& headers) const {
  http::Request request = http::Request::get(url);
  request.headers = headers;
  request.max_body_bytes = options_.max_body_bytes;
  return http_.open(request, options_.cancel);
}

Body SearchClient::read(http::ResponseStream& stream) const {
  return read_body(stream, options_.max_body_bytes);
}

std::optional<std::string> SearchClient::get_page(const std::string& url,
                                                  std::string_view label) const {
  // Declared outside the first try block so that the stream outlives it. Opening and reading have
  // separate handlers because a warning is logged just for a failed open.
  std::optional<http::ResponseStream> stream;
  try {
    stream.emplace(open(url));
  } catch (const http::Error& e) {
    if (!label.empty()) {
      log::logger("quenlow::services::search")->warn("{} failed: {}", label, e.what());
    }
    return std::nullopt;
  }
  try {
    const Body body = read(*stream);
    // `body.truncated` is not checked: a page cut at the cap is still decoded and can give the
    // results it holds.
    return decode_page(stream->head(), body.bytes);
  } catch (const http::Error&) {
    return std::nullopt;
  }
}

std::optional<json::Value> SearchClient::get_json(const std::string& url,
                                                  const http::Headers& headers) const {
  // The lambda keeps the HTTP errors apart from the JSON ones below and closes the stream before
  // parsing starts.
  const auto text = [&]() -> std::optional<std::string> {
    try {
      http::ResponseStream stream = open(url, headers);
      const Body body = read(stream);
      if (body.truncated) return std::nullopt;  // a cut document is no document
      return decode_body(stream.head(), body.bytes);
    } catch (const http::Error&) {
      return std::nullopt;
    }
  }();
  if (!text) return std::nullopt;
  try {
    return json::parse(*text);
  } catch (const json::Error&) {
    return std::nullopt;
  }
}

std::optional<std::string> SearchClient::get_text(const std::string& url) const {
  try {
    http::ResponseStream stream = open(url);
    const Body body = read(stream);
    // As with pages, text cut at the cap is returned rather than refused.
    return decode_body(stream.head(), body.bytes);
  } catch (const http::Error&) {
    return std::nullopt;
  }
}

std::optional<html::Document> SearchClient::parse_page(std::string_view text) const {
  try {
    // The time limit covers this parse alone, apart from the request's timeout. The stop token
    // lets the caller's cancellation end a parse that is already running.
    return html::Document::parse(
        text, {.time_limit = options_.parse_limit, .stop = options_.cancel.stop_token()});
  } catch (const html::ParseError&) {
    return std::nullopt;
  }
}

}  // namespace quenlow::services::search
