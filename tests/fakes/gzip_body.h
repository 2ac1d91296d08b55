// Compressed bodies for the tests of decoded-size caps: a gzip stream of a short text followed by
// one byte repeated, made piece by piece so that a gigabyte of content costs a megabyte here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quenlow::fakes {

// The gzip form (Content-Encoding: gzip) of `head` followed by `count` copies of `fill`.
std::string gzip_repeated(std::string_view head, char fill, std::size_t count);

}  // namespace quenlow::fakes
