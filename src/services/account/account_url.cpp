/*
 * Joins a base address and a path without doubling the slash: "host//" and "/a" give "host/a".
 */
#include "services/account/account_url.h"

namespace quenlow::services::account {

std::string account_url(std::string_view base_url, std::string_view path) {
  while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
  std::string url(base_url);
  url += path;
  return url;
}

}  // namespace quenlow::services::account
