#include "app/deep_link.h"

#include <algorithm>
#include <cstdio>

#include "core/app.h"
#include "records/app_events.h"
#include "records/event_sink.h"
#include "support/json/io.h"
#include "support/log/logger.h"
#include "support/text/case_map.h"

namespace quenlow::app {

namespace {

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool has_space_or_control(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
  });
}

// Emits the link as the deep-link plugin does: it becomes the current link.
void emit_link(core::App& app, const std::string& link) {
  std::vector<std::string> urls{link};
  app.set_current_deep_link(urls);
  records::emit(app, records::DeepLinkNewUrlEvent{std::move(urls)});
}

}  // namespace

std::optional<UrlParts> parse_absolute_url(std::string_view text) {
  if (text.empty() || !is_alpha(text.front()) || has_space_or_control(text)) return std::nullopt;
  std::size_t colon = 1;
  while (colon < text.size() && (is_alpha(text[colon]) || is_digit(text[colon]) ||
                                 text[colon] == '+' || text[colon] == '-' || text[colon] == '.')) {
    ++colon;
  }
  if (colon >= text.size() || text[colon] != ':') return std::nullopt;
  UrlParts url;
  for (char c : text.substr(0, colon)) url.scheme.push_back(text::to_ascii_lower(c));
  std::string_view rest = text.substr(colon + 1);
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    std::size_t end = rest.find('/');
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      authority.remove_prefix(at + 1);
    }
    bool bracketed = !authority.empty() && authority.front() == '[';
    std::size_t port = bracketed ? authority.find("]:") : authority.rfind(':');
    if (port != std::string_view::npos)
      authority = authority.substr(0, bracketed ? port + 1 : port);
    url.host = std::string(authority);
  }
  url.path = std::string(rest);
  return url;
}

std::string url_for_log(const UrlParts& url) {
  std::string text = url.scheme + ":";
  if (url.host) text += "//" + *url.host;
  text += url.path;
  return text;
}

std::string_view cut_query(std::string_view text) {
  return text.substr(0, text.find_first_of("?#"));
}

std::string arg_for_log(std::string_view arg) {
  std::string_view text = cut_query(arg);
  const std::size_t slashes = text.find("://");
  if (slashes == std::string_view::npos || !parse_absolute_url(text.substr(0, slashes + 1))) {
    return std::string(text);
  }
  const std::size_t authority = slashes + 3;
  const std::size_t end = std::min(text.find('/', authority), text.size());
  const std::size_t at = text.substr(authority, end - authority).rfind('@');
  if (at == std::string_view::npos) return std::string(text);
  std::string shown(text.substr(0, authority));
  shown += text.substr(authority + at + 1);
  return shown;
}

std::string quoted_list(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    for (char c : texts[i]) {
      auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\t') {
        out += "\\t";
      } else if (byte < 0x20 || byte == 0x7F) {
        char escape[12];
        std::snprintf(escape, sizeof escape, "\\u{%x}", byte);
        out += escape;
      } else {
        out += c;
      }
    }
    out += '"';
  }
  out += ']';
  return out;
}

std::optional<std::string> deep_link_in_args(const std::vector<std::string>& args,
                                             std::span<const std::string_view> schemes) {
  if (args.size() != 2) return std::nullopt;
  auto url = parse_absolute_url(args[1]);
  if (!url || std::find(schemes.begin(), schemes.end(), url->scheme) == schemes.end()) {
    return std::nullopt;
  }
  return args[1];
}

void on_deep_link(std::string_view payload_json) {
  std::vector<std::string> urls;
  try {
    urls = json::read<std::vector<std::string>>(payload_json);
  } catch (const json::Error&) {
    return;
  }
  std::vector<std::string> shown;
  for (const auto& text : urls) {
    auto url = parse_absolute_url(text);
    if (!url) return;
    shown.push_back(url_for_log(*url));
  }
  log::logger("quenlow")->info("deep link received: {}", quoted_list(shown));
}

void handle_own_start_link(core::App& app, const std::vector<std::string>& args) {
  if (auto link = deep_link_in_args(args, kDeepLinkSchemes)) emit_link(app, *link);
}

void on_second_instance(core::App& app, const std::vector<std::string>& args, const std::string&) {
  if (auto link = deep_link_in_args(args, kDeepLinkSchemes)) emit_link(app, *link);
  std::vector<std::string> cut;
  cut.reserve(args.size());
  for (const auto& arg : args) cut.push_back(arg_for_log(arg));
  log::logger("quenlow")->info("new app instance opened with {}", quoted_list(cut));
}

}  // namespace quenlow::app
