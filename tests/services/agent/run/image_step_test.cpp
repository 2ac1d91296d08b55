/*
 * Checks the step that looks for "[Image loaded: id=...]" markers in tool results and appends one
 * user message with the images they name. inject_loaded_images takes the image data from the cache
 * and records the ids in a set owned by the caller. The same set has to be passed on every call,
 * since it is what keeps an image from being sent twice.
 */
#include "services/agent/run/image_step.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "support/json/json.h"

namespace quenlow::services::agent {
namespace {

using Json = nlohmann::json;

// Starts with a system and a user message, so the size is the number of results plus two. The call
// ids count up from call-1.
records::Conversation conversation_with(std::initializer_list<std::string> tool_results) {
  records::Conversation conversation{records::system_message(""), records::user_message("look")};
  int id = 0;
  for (const std::string& text : tool_results) {
    conversation.push_back(records::tool_result_message("call-" + std::to_string(++id), text));
  }
  return conversation;
}

// Builds the expected message: the note first, then the images in the given order. It is compared
// with parsed JSON, so the order of keys does not matter.
Json image_message(std::initializer_list<std::string> urls) {
  Json content = Json::array({{{"text", std::string(kImageNote)}, {"type", "text"}}});
  for (const std::string& url : urls) {
    content.push_back({{"image_url", {{"url", url}}}, {"type", "image_url"}});
  }
  return {{"content", content}, {"role", "user"}};
}

TEST(ImageStep, TheNewestResultsImagesComeFirstAndEachGoesOnce) {
  tools::LoadedImageCache cache;
  cache.insert("a", "data:image/png;base64,AAA");
  cache.insert("b", "data:image/png;base64,BBB");
  cache.insert("c", "data:image/png;base64,CCC");
  records::Conversation conversation = conversation_with(
      {"[Image loaded: id=a] /x/a.png", "[Image loaded: id=b] /b [Image loaded: id=c] /c"});
  std::set<std::string> injected;
  inject_loaded_images(conversation, cache, injected);
  // Two opening messages, two results and one image message. Within the newest result the order of
  // the text is kept, so b and c come before the older a.
  ASSERT_EQ(conversation.size(), 5U);
  EXPECT_EQ(Json::parse(quenlow::json::write(conversation.back())),
            image_message({"data:image/png;base64,BBB", "data:image/png;base64,CCC",
                           "data:image/png;base64,AAA"}));
  EXPECT_EQ(injected, (std::set<std::string>{"a", "b", "c"}));

  // The next reply repeats an old id: nothing new, and the walk stops at the image message.
  conversation.push_back(records::tool_result_message("call-3", "[Image loaded: id=a]"));
  inject_loaded_images(conversation, cache, injected);
  // The sixth message is the tool result pushed above; no second image message followed it.
  EXPECT_EQ(conversation.size(), 6U);
}

TEST(ImageStep, UnknownEmptyAndUnclosedIdsAddNothing) {
  tools::LoadedImageCache cache;
  cache.insert("known", "data:image/png;base64,K");
  records::Conversation conversation =
      conversation_with({"[Image loaded: id=]", "[Image loaded: id=missing]",
                         "note [Image loaded: id=known"});  // no "]": the id runs to the end
  std::set<std::string> injected;
  inject_loaded_images(conversation, cache, injected);
  EXPECT_EQ(Json::parse(quenlow::json::write(conversation.back())),
            image_message({"data:image/png;base64,K"}));
  // "missing" is marked although the cache does not hold it, while the empty id is not recorded at
  // all.
  EXPECT_EQ(injected, (std::set<std::string>{"missing", "known"}));
}

TEST(ImageStep, AnEmptyCacheMarksTheIdsAndAddsNoMessage) {
  tools::LoadedImageCache cache;
  records::Conversation conversation = conversation_with({"[Image loaded: id=a]"});
  std::set<std::string> injected;
  inject_loaded_images(conversation, cache, injected);
  // Two opening messages and one result: without any image to send, not even the note is added.
  EXPECT_EQ(conversation.size(), 3U);
  EXPECT_EQ(injected, (std::set<std::string>{"a"}));
}

}  // namespace
}  // namespace quenlow::services::agent
