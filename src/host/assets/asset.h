// The embedded front end as every host serves it: a request path becomes an asset (its decoded
// bytes and type) with the page fallbacks, and every response carries the same headers. Nothing
// is cached and nothing is read from disk; all functions are pure and safe on any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/assets/asset_table.h"

namespace quenlow::host::assets {

// One served asset.
struct Asset {
  std::string_view path;  // the table key it was found under ("/index.html" for a fallback)
  std::string_view mime;  // the type it is served with
  std::string body;       // the decoded bytes (the page document as lossy UTF-8)
};

// The asset the program's own table serves for `request_path` (the URL's path, still
// percent-encoded): the exact file, else `path.html`, `path/index.html` and finally the page
// document. None only when the page document itself is missing or does not decode.
std::optional<Asset> find_asset(std::string_view request_path);
// As above, over `table` (sorted by key).
std::optional<Asset> find_asset(std::span<const Entry> table, std::string_view request_path);

// "asset not found: {request_path}", the error answer when find_asset gives none.
std::string not_found_text(std::string_view request_path);

// The key a request path is looked up under: one trailing "/" removed, percent-decoded (invalid
// UTF-8 becomes U+FFFD), "" as "index.html", components split at "/" and "\" and joined with
// "/" after a leading "/". "." and ".." are kept as written, so they match no key.
std::string asset_key(std::string_view request_path);

// The served type of `bytes` requested as `path`: by content signature first, by extension when
// the content says nothing or only "text/plain"; ".svg" by extension alone.
std::string_view mime_type_for(std::string_view path, std::string_view bytes);

// The brotli-decoded `data`; none when it is not a complete valid stream.
std::optional<std::string> decompress(std::string_view data);

// The page's content-security policy: scripts from the page's own origin only, no plugins, no
// base element; images and media from anywhere (data: and blob: too); connections to the own
// origin, the account server `account_origin` ("http://host:port", may be empty) and loopback;
// frames only of the deliverable frame's address `deliverable_frame` (the host's), so a frame
// the page holds cannot be navigated anywhere else.
std::string content_security_policy(std::string_view account_origin,
                                    std::string_view deliverable_frame);

// The account server the program was built for ("http://localhost:3000" unless the build says
// otherwise), as an origin without path.
std::string_view account_server_origin();

// The headers of a response carrying `asset` to a page of `page_origin` ("quenlow-app://localhost",
// "http://127.0.0.1:4312"): Content-Type, Access-Control-Allow-Origin and the policy above for
// the build's account server and the host's deliverable frame address.
std::vector<std::pair<std::string, std::string>> page_headers(const Asset& asset,
                                                              std::string_view page_origin,
                                                              std::string_view deliverable_frame);

}  // namespace quenlow::host::assets
