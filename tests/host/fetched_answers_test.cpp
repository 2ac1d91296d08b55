#include "host/fetched_answers.h"

#include <gtest/gtest.h>

#include <string>

namespace quenlow::host {
namespace {

TEST(FetchedAnswers, AnAnswerIsFetchedOnceByThePageThatAsked) {
  FetchedAnswers answers;
  const PageRef page{"main", answers.page_loaded("main")};
  const std::optional<std::string> path = answers.hold(page, R"({"id":1,"ok":[1,2]})");
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->starts_with(FetchedAnswers::kPath));
  EXPECT_EQ(answers.held_bytes(), 19U);
  // Another window, or another load of the same window, fetches nothing and leaves it held.
  const PageRef other{"md-editor", answers.page_loaded("md-editor")};
  EXPECT_EQ(answers.take(other, *path), std::nullopt);
  EXPECT_EQ(answers.take(PageRef{"main", page.load + 100}, *path), std::nullopt);
  EXPECT_EQ(answers.take(page, std::string(FetchedAnswers::kPath) + "guess"), std::nullopt);
  EXPECT_EQ(answers.take(page, *path), R"({"id":1,"ok":[1,2]})");
  EXPECT_EQ(answers.take(page, *path), std::nullopt);
  EXPECT_EQ(answers.held_bytes(), 0U);
}

TEST(FetchedAnswers, EveryAnswerHasANameOfItsOwn) {
  FetchedAnswers answers;
  const PageRef page{"main", answers.page_loaded("main")};
  const auto first = answers.hold(page, "a");
  const auto second = answers.hold(page, "b");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  // A name is the path and a random UUID: nothing a page could guess.
  EXPECT_EQ(first->size(), FetchedAnswers::kPath.size() + 36);
  EXPECT_EQ(answers.take(page, *second), "b");
  EXPECT_EQ(answers.take(page, *first), "a");
}

TEST(FetchedAnswers, APageThatGoesTakesItsAnswersWithIt) {
  FetchedAnswers answers;
  const PageRef first{"main", answers.page_loaded("main")};
  const PageRef viewer{"artifact-viewer", answers.page_loaded("artifact-viewer")};
  const auto held = answers.hold(first, "old page");
  const auto kept = answers.hold(viewer, "viewer");
  ASSERT_TRUE(held && kept);
  // The window loads its page again: the old page's answer goes, and a late answer to one of
  // its calls is not held at all.
  const PageRef second{"main", answers.page_loaded("main")};
  EXPECT_NE(second.load, first.load);
  EXPECT_EQ(answers.take(first, *held), std::nullopt);
  EXPECT_EQ(answers.take(second, *held), std::nullopt);
  EXPECT_EQ(answers.hold(first, "late"), std::nullopt);
  EXPECT_EQ(answers.held_bytes(), 6U);
  // A closed window holds nothing, even under its label's next window's first load.
  answers.window_closed("artifact-viewer");
  EXPECT_EQ(answers.held_bytes(), 0U);
  EXPECT_EQ(answers.hold(viewer, "after close"), std::nullopt);
  const PageRef reopened{"artifact-viewer", answers.page_loaded("artifact-viewer")};
  EXPECT_EQ(answers.take(reopened, *kept), std::nullopt);
  EXPECT_TRUE(answers.hold(reopened, "new window"));
  // A window that never loaded a page holds nothing.
  EXPECT_EQ(answers.hold(PageRef{"nowhere", 0}, "x"), std::nullopt);
}

}  // namespace
}  // namespace quenlow::host
