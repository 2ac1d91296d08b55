/*
 * Checks that parse_options turns the program's own flags into booleans and takes them out of the
 * argument list, wherever they stand, while the program path and the remaining arguments keep
 * their order. Unknown options such as --other are passed along and not rejected.
 */
#include "app/options.h"

#include <gtest/gtest.h>

namespace quenlow::app {
namespace {

TEST(ParseOptions, PrintContractIsAFlagOfItsOwn) {
  const char* argv[] = {"/bin/q", "--print-contract", "x"};
  Options options = parse_options(3, argv);
  EXPECT_TRUE(options.print_contract);
  EXPECT_EQ(options.args, (std::vector<std::string>{"/bin/q", "x"}));
}

TEST(ParseOptions, TakesOwnFlagsOutOfTheArguments) {
  struct Case {
    std::vector<const char*> argv;
    bool headless;
    bool version;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {{"/bin/q"}, false, false, {"/bin/q"}},
      {{"/bin/q", "--headless"}, true, false, {"/bin/q"}},
      {{"/bin/q", "--headless", "quenlow://auth?t=1"},
       true,
       false,
       {"/bin/q", "quenlow://auth?t=1"}},
      {{"/bin/q", "quenlow://a", "--headless"}, true, false, {"/bin/q", "quenlow://a"}},
      {{"/bin/q", "--version"}, false, true, {"/bin/q"}},
      {{"/bin/q", "--other", "x"}, false, false, {"/bin/q", "--other", "x"}},
  };
  for (const auto& c : cases) {
    // The vector holds no terminating null pointer after the last argument, so parse_options has
    // to stop at the given count.
    Options options = parse_options(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(options.headless, c.headless);
    EXPECT_EQ(options.version, c.version);
    EXPECT_EQ(options.args, c.args);
  }
}

}  // namespace
}  // namespace quenlow::app
