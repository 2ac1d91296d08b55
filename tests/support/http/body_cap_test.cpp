// max_body_bytes caps the body as it arrives, after decoding: a small gzip body that inflates far
// past the cap stops there, and a body that fits is whole.
#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_server.h"
#include "fakes/gzip_body.h"
#include "support/http/client.h"

namespace quenlow::http {
namespace {

using fakes::FakeServer;
using fakes::ScriptedResponse;

ScriptedResponse gzip_answer(std::size_t size) {
  ScriptedResponse response;
  response.headers = {{"Content-Type", "text/plain"}, {"Content-Encoding", "gzip"}};
  response.body = fakes::gzip_repeated("", 'a', size);
  return response;
}

struct Read {
  std::size_t bytes = 0;
  bool cut = false;
};

Read read_all(const std::string& url, std::optional<std::size_t> cap) {
  Request request = Request::get(url);
  request.max_body_bytes = cap;
  ResponseStream stream = Client().open(request);
  Read read;
  while (const std::optional<std::string> chunk = stream.read_chunk()) read.bytes += chunk->size();
  read.cut = stream.body_cut();
  return read;
}

TEST(BodyCap, StopsTheDecodedBodyAtTheCap) {
  FakeServer server;
  server.add("GET", "/big", gzip_answer(64 << 20));
  server.add("GET", "/fits", gzip_answer(1000));
  const Read big = read_all(server.url("/big"), 1 << 20);
  EXPECT_EQ(big.bytes, 1U << 20);
  EXPECT_TRUE(big.cut);
  const Read fits = read_all(server.url("/fits"), 1000);
  EXPECT_EQ(fits.bytes, 1000U);
  EXPECT_FALSE(fits.cut);
  const Read uncapped = read_all(server.url("/big"), std::nullopt);
  EXPECT_EQ(uncapped.bytes, std::size_t{64} << 20);
  EXPECT_FALSE(uncapped.cut);
  // The whole-body reader stops at the cap as well.
  Request request = Request::get(server.url("/big"));
  request.max_body_bytes = 4096;
  EXPECT_EQ(Client().send(request).body.size(), 4096U);
}

}  // namespace
}  // namespace quenlow::http
