// One HTTP request as the client sends it.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "support/http/address_policy.h"
#include "support/http/headers.h"

namespace quenlow::http {

struct Request {
  std::string method = "GET";
  std::string url;  // http or https only
  Headers headers;  // sent in this order; a "User-Agent" here wins over `user_agent`
  std::string body;
  std::optional<std::chrono::milliseconds> connect_timeout;  // the client's when unset
  std::optional<std::chrono::milliseconds>
      total_timeout;  // the client's when unset; covers the body
  // When set, the transfer fails with a time-out once no byte has arrived for this long (the
  // head's wait included): a stalled download ends however long its total time-out is.
  std::optional<std::chrono::seconds> stall_timeout;
  bool follow_redirects = true;
  int max_redirects = 10;
  std::optional<std::string> user_agent;  // the client's when unset
  // The most body bytes taken, counted as they arrive after decoding (gzip, br, zstd): the
  // transfer stops there and the stream reports the body as cut. None: no cap.
  std::optional<std::size_t> max_body_bytes;
  // When set, every connection (the first and each redirect's) goes only to an address the
  // policy allows, checked after name resolution on the very address connected to; the
  // request then uses no proxy. A refused address fails the request with ErrorKind::kRefused.
  std::optional<AddressPolicy> address_policy;

  // A GET of `url`.
  static Request get(std::string url);
  // A POST of `url` carrying `body` as it stands (add a Content-Type header yourself).
  static Request post(std::string url, std::string body);
  // A POST of `url` carrying already serialised JSON text with "Content-Type: application/json".
  static Request post_json(std::string url, std::string json_text);

  // Appends one header field; returns *this for chaining.
  Request& header(std::string name, std::string value);
};

// Makes `json_text` the body and sets "Content-Type: application/json" (replacing an earlier one).
void set_json_body(Request& request, std::string json_text);

}  // namespace quenlow::http
