/*
 * Builds requests: the factories fill in a default GET request, and the JSON one goes through
 * set_json_body so that body and Content-Type change together.
 */
#include "support/http/request.h"

#include <algorithm>
#include <utility>

#include "support/text/case_map.h"

namespace quenlow::http {

Request Request::get(std::string url) {
  Request request;
  request.url = std::move(url);
  return request;
}

Request Request::post(std::string url, std::string body) {
  Request request;
  request.method = "POST";
  request.url = std::move(url);
  request.body = std::move(body);
  return request;
}

Request Request::post_json(std::string url, std::string json_text) {
  Request request = post(std::move(url), {});
  set_json_body(request, std::move(json_text));
  return request;
}

// Appends without replacing, so a name given twice stays in the list twice.
Request& Request::header(std::string name, std::string value) {
  headers.push_back({std::move(name), std::move(value)});
  return *this;
}

void set_json_body(Request& request, std::string json_text) {
  // Removes every spelling and repeat of the name, so exactly one Content-Type is left after the
  // push below.
  std::erase_if(request.headers, [](const Header& header) {
    return text::equals_ignore_ascii_case(header.name, "Content-Type");
  });
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = std::move(json_text);
}

}  // namespace quenlow::http
