// The search client: the one HTTP client a group of outside searches shares for one call, with
// the endpoint table, the 12-second limit per request and the desktop User-Agent.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "services/search/endpoints.h"
#include "services/search/web_request.h"
#include "support/html/document.h"
#include "support/http/client.h"
#include "support/json/value.h"
#include "support/runtime/cancellation.h"

namespace quenlow::services::search {

struct SearchClientOptions {
  Endpoints endpoints = Endpoints::standard();
  // Per request, from its start until its body has been read.
  std::chrono::milliseconds timeout{12'000};
  std::size_t max_body_bytes = kMaxBodyBytes;
  // The longest a fetched page may take to parse.
  std::chrono::milliseconds parse_limit{5'000};
  runtime::CancellationToken cancel{};  // the caller's: cancelling it ends every request
};

// Immutable: the searches of one call share it by reference from their own threads.
class SearchClient {
 public:
  explicit SearchClient(SearchClientOptions options = {});

  const Endpoints& endpoints() const { return options_.endpoints; }
  const runtime::CancellationToken& cancel() const { return options_.cancel; }

  // A GET of `url` with `headers` (a "User-Agent" among them replaces the desktop one), until
  // its head has arrived. Throws http::Error when no response arrives.
  http::ResponseStream open(const std::string& url, const http::Headers& headers = {}) const;

  // The body of a response, read under the client's cap. Throws http::Error.
  Body read(http::ResponseStream& stream) const;

  // An HTML page as UTF-8 text (decode_page), none when it fails. A failed request is logged
  // at WARN as "{label} failed: {error}" unless `label` is empty; a body that cannot be read
  // is not.
  std::optional<std::string> get_page(const std::string& url, std::string_view label) const;

  // The body parsed as JSON, none when the request fails, the body cannot be read or is not
  // JSON. Logs nothing.
  std::optional<json::Value> get_json(const std::string& url,
                                      const http::Headers& headers = {}) const;

  // The body as UTF-8 text (decode_body), none on any failure. Logs nothing.
  std::optional<std::string> get_text(const std::string& url) const;

  // `text` parsed as an HTML document within the client's parse limit and cancellation; none
  // when they end the parse.
  std::optional<html::Document> parse_page(std::string_view text) const;

 private:
  SearchClientOptions options_;
  http::Client http_;
};

}  // namespace quenlow::services::search
