/*
 * Shows that one Client can be shared by many threads with its requests open at the same time. The
 * server holds the answers at a gate until every request has arrived, so a client that sent them
 * one by one could not pass.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fakes/fake_server.h"
#include "support/http/client.h"

namespace quenlow::http {
namespace {

using fakes::FakeServer;
using fakes::ScriptedResponse;

TEST(Concurrency, EighteenRequestsAtOnceAllAnswer) {
  constexpr int kRequests = 18;
  FakeServer server;
  for (int index = 0; index < kRequests; ++index) {
    // Every answer waits until all requests are in, so they must be open together.
    ScriptedResponse response = ScriptedResponse::text(200, "answer " + std::to_string(index));
    response.gate = "all-arrived";
    server.add("GET", "/item/" + std::to_string(index), response);
  }
  ClientOptions options;
  options.total_timeout = kWaitLimit;
  const Client client(options);

  // Sized up front so that each thread writes only its own slot, without a lock or a reallocation.
  std::vector<std::string> bodies(kRequests);
  std::vector<std::string> failures(kRequests);
  std::vector<std::thread> threads;
  for (int index = 0; index < kRequests; ++index) {
    // index is copied because the loop goes on changing it.
    threads.emplace_back([&, index] {
      try {
        bodies[index] =
            client.send(Request::get(server.url("/item/" + std::to_string(index)))).body;
      } catch (const Error& error) {
        failures[index] = error.what();
      }
    });
  }
  const bool all_arrived = server.wait_for_requests(kRequests);
  // Released whatever the wait returned, so the threads can finish and be joined.
  server.release("all-arrived");
  for (auto& thread : threads) thread.join();

  EXPECT_TRUE(all_arrived);
  for (int index = 0; index < kRequests; ++index) {
    EXPECT_EQ(failures[index], "") << index;
    EXPECT_EQ(bodies[index], "answer " + std::to_string(index));
  }
}

}  // namespace
}  // namespace quenlow::http
