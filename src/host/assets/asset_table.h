// The stored form of the embedded front end: one entry per built file, its key the file's path
// from the site root and its data the brotli-compressed bytes. The program's own table is
// generated at build time from the front-end build output.
#pragma once

#include <span>
#include <string_view>

namespace quenlow::host::assets {

struct Entry {
  std::string_view key;   // "/index.html", "/assets/index-….js"
  std::string_view data;  // brotli-compressed bytes
};

// The program's table, sorted by key. Constant for the life of the process; any thread.
std::span<const Entry> embedded_table();

}  // namespace quenlow::host::assets
