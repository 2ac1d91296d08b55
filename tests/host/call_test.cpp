#include "host/call.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

namespace quenlow::host {
namespace {

struct Recorded {
  std::vector<Reply> replies;
  Resolver make() {
    return Resolver([this](Reply reply) { replies.push_back(std::move(reply)); });
  }
};

TEST(Resolver, AnswersOnlyOnce) {
  Recorded recorded;
  {
    Resolver resolver = recorded.make();
    EXPECT_TRUE(resolver.pending());
    resolver.resolve("1");
    EXPECT_FALSE(resolver.pending());
    resolver.reject("late");
    resolver.resolve("2");
  }
  ASSERT_EQ(recorded.replies.size(), 1u);
  EXPECT_TRUE(recorded.replies[0].ok);
  EXPECT_EQ(recorded.replies[0].body, "1");
}

TEST(Resolver, DroppedUnansweredStillSettles) {
  Recorded recorded;
  { Resolver resolver = recorded.make(); }
  ASSERT_EQ(recorded.replies.size(), 1u);
  EXPECT_FALSE(recorded.replies[0].ok);
  EXPECT_EQ(recorded.replies[0].body, Resolver::kUnansweredText);
}

TEST(Resolver, MovingHandsTheCallOver) {
  Recorded recorded;
  Resolver first = recorded.make();
  Resolver second = std::move(first);
  EXPECT_FALSE(first.pending());  // NOLINT(bugprone-use-after-move)
  second.reject("no");
  Resolver third = recorded.make();
  third = std::move(second);  // the pending one is settled before it is replaced
  ASSERT_EQ(recorded.replies.size(), 2u);
  EXPECT_EQ(recorded.replies[0].body, "no");
  EXPECT_EQ(recorded.replies[1].body, Resolver::kUnansweredText);
}

TEST(Resolver, ASinkThatThrowsDoesNotEscape) {
  Resolver resolver([](Reply) { throw std::runtime_error("page gone"); });
  EXPECT_NO_THROW(resolver.resolve("null"));
  EXPECT_FALSE(resolver.pending());
}

TEST(Payload, DefaultIsNullAndBytesHaveNoValue) {
  EXPECT_TRUE(Payload().json_value()->is_null());
  Payload bytes = Payload::bytes("raw");
  EXPECT_TRUE(bytes.is_bytes());
  EXPECT_EQ(bytes.json_value(), nullptr);
}

}  // namespace
}  // namespace quenlow::host
