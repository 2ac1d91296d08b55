#include "app/deep_link.h"

#include <gtest/gtest.h>

#include "core/app.h"
#include "host/recording_host.h"
#include "support/log/logger.h"
#include "support/log/stream_capture.h"

namespace quenlow::app {
namespace {

TEST(ParseAbsoluteUrl, KeepsSchemeHostAndPathOnly) {
  struct Case {
    const char* text;
    const char* shown;  // nullptr: not an absolute URL
  };
  const Case cases[] = {
      {"quenlow://auth?token=SECRET&refresh=R#frag", "quenlow://auth"},
      {"QUENLOW://Auth/callback/x?y", "quenlow://Auth/callback/x"},
      {"quenlow://user:pw@host:8080/p#x", "quenlow://host/p"},
      {"https://[::1]:443/a?b", "https://[::1]/a"},
      {"mailto:someone@example.com?subject=x", "mailto:someone@example.com"},
      {"file:///tmp/a", "file:///tmp/a"},
      {"quenlow:#only", "quenlow:"},
      {"/usr/bin/quenlow", nullptr},
      {"--flag", nullptr},
      {"1abc://x", nullptr},
      {"", nullptr},
      {"quenlow://a b", nullptr},
      {"no-colon", nullptr},
  };
  for (const auto& c : cases) {
    auto url = parse_absolute_url(c.text);
    if (!c.shown) {
      EXPECT_FALSE(url) << c.text;
      continue;
    }
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url_for_log(*url), c.shown) << c.text;
  }
}

TEST(CutQuery, CutsBeforeTheFirstQuestionMarkOrHash) {
  EXPECT_EQ(cut_query("quenlow://auth?token=SECRET#x"), "quenlow://auth");
  EXPECT_EQ(cut_query("quenlow://auth#token=SECRET?x"), "quenlow://auth");
  EXPECT_EQ(cut_query("/usr/bin/quenlow"), "/usr/bin/quenlow");
}

TEST(ArgForLog, DropsTheQueryAndTheUserInfoOfLinks) {
  const std::pair<const char*, const char*> cases[] = {
      {"quenlow://user:PASSWORD@auth/x?token=SECRET", "quenlow://auth/x"},
      {"https://user:PASSWORD@example.com", "https://example.com"},
      {"https://a@b:PASSWORD@[::1]:8080/p#f", "https://[::1]:8080/p"},
      {"quenlow://auth/mail@example.com", "quenlow://auth/mail@example.com"},
      {"quenlow://auth?to=a@b", "quenlow://auth"},
      {"/usr/bin/quenlow", "/usr/bin/quenlow"},
      {"--flag=user@host", "--flag=user@host"},
      {"not a url://user:pw@host", "not a url://user:pw@host"},
  };
  for (const auto& [arg, shown] : cases) EXPECT_EQ(arg_for_log(arg), shown) << arg;
}

TEST(QuotedList, QuotesAndEscapesEachText) {
  EXPECT_EQ(quoted_list({}), "[]");
  EXPECT_EQ(quoted_list({"/bin/q", "a \"b\"\\c\n\x01"}),
            "[\"/bin/q\", \"a \\\"b\\\"\\\\c\\n\\u{1}\"]");
}

TEST(DeepLinkInArgs, NeedsExactlyTheProgramAndOneLinkOfOurScheme) {
  struct Case {
    std::vector<std::string> args;
    bool link;
  };
  const Case cases[] = {
      {{"/bin/q", "quenlow://auth?token=t"}, true},
      {{"/bin/q", "Quenlow://auth"}, true},
      {{"/bin/q"}, false},
      {{"/bin/q", "quenlow://auth", "extra"}, false},
      {{"/bin/q", "https://example.com"}, false},
      {{"/bin/q", "notes.txt"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(deep_link_in_args(c.args, kDeepLinkSchemes).has_value(), c.link) << c.args.back();
  }
}

class DeepLinkLogTest : public ::testing::Test {
 protected:
  void SetUp() override { log::init({log::Output::kStderr, std::string("")}); }

  host::RecordingHost host_;
  runtime::TaskPool pool_;
  core::App app_{host_, pool_};
};

TEST_F(DeepLinkLogTest, OnDeepLinkLogsListsOfUrlsWithoutQueries) {
  log::StreamCapture capture(stderr);
  on_deep_link(R"(["quenlow://auth?token=SECRET#frag","quenlow://x/y"])");
  on_deep_link(R"(["quenlow://auth"] )");
  for (const char* ignored :
       {"not json", R"({"a":1})", R"(["relative/path"])", R"(["quenlow://a"] x)", R"([1])"}) {
    on_deep_link(ignored);
  }
  auto lines = capture.finish();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(" INFO quenlow: deep link received: [\"quenlow://auth\", "
                          "\"quenlow://x/y\"]"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("deep link received: [\"quenlow://auth\"]"), std::string::npos);
  for (const auto& line : lines) EXPECT_EQ(line.find("SECRET"), std::string::npos);
}

TEST_F(DeepLinkLogTest, ASecondStartWithALinkEmitsItAndLogsBothLines) {
  app_.listen(std::string(kDeepLinkEvent), on_deep_link);
  log::StreamCapture capture(stderr);
  on_second_instance(app_, {"/bin/quenlow", "quenlow://auth?token=SECRET#x"}, "/home");
  auto lines = capture.finish();
  auto events = host_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "deep-link://new-url");
  EXPECT_EQ(events[0].payload, R"(["quenlow://auth?token=SECRET#x"])");
  EXPECT_EQ(app_.take_current_deep_link(),
            (std::vector<std::string>{"quenlow://auth?token=SECRET#x"}));
  // Handed out once: asking again finds nothing.
  EXPECT_FALSE(app_.take_current_deep_link());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("deep link received: [\"quenlow://auth\"]"), std::string::npos);
  EXPECT_NE(lines[1].find("new app instance opened with [\"/bin/quenlow\", \"quenlow://auth\"]"),
            std::string::npos);
  for (const auto& line : lines) EXPECT_EQ(line.find("SECRET"), std::string::npos);
}

TEST_F(DeepLinkLogTest, ASecondStartLogsLinksWithoutTheirUserInfo) {
  log::StreamCapture capture(stderr);
  on_second_instance(app_, {"/bin/quenlow", "quenlow://me:PASSWORD@auth/cb", "--x"}, "/home");
  auto lines = capture.finish();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(
                "new app instance opened with [\"/bin/quenlow\", \"quenlow://auth/cb\", \"--x\"]"),
            std::string::npos)
      << lines[0];
}

TEST_F(DeepLinkLogTest, ASecondStartWithoutALinkOnlyLogs) {
  log::StreamCapture capture(stderr);
  on_second_instance(app_, {"/bin/quenlow"}, "/home");
  on_second_instance(app_, {"/bin/quenlow", "quenlow://a?t=1", "more"}, "/home");
  auto lines = capture.finish();
  EXPECT_TRUE(host_.events().empty());
  EXPECT_FALSE(app_.take_current_deep_link());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("new app instance opened with [\"/bin/quenlow\"]"), std::string::npos);
  EXPECT_NE(lines[1].find("[\"/bin/quenlow\", \"quenlow://a\", \"more\"]"), std::string::npos);
}

TEST_F(DeepLinkLogTest, TheOwnStartLinkIsEmittedButNotLogged) {
  log::StreamCapture capture(stderr);
  handle_own_start_link(app_, {"/bin/quenlow", "quenlow://auth?x=1"});
  handle_own_start_link(app_, {"/bin/quenlow"});
  EXPECT_TRUE(capture.finish().empty());
  ASSERT_EQ(host_.events().size(), 1u);
  EXPECT_EQ(app_.take_current_deep_link(), (std::vector<std::string>{"quenlow://auth?x=1"}));
  EXPECT_FALSE(app_.take_current_deep_link());
}

}  // namespace
}  // namespace quenlow::app
