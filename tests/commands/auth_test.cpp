#include "commands/auth.h"

#include <gtest/gtest.h>

#include "command_fixture.h"

namespace quenlow::commands {
namespace {

using AuthCommands = CommandFixture;

TEST_F(AuthCommands, TheSessionStartsEmpty) {
  EXPECT_EQ(invoke("get_auth_status", "{}"), R"(ok {"authenticated":false})");
  EXPECT_EQ(invoke("get_auth_status", R"(["any","payload"])"), R"(ok {"authenticated":false})");
}

TEST_F(AuthCommands, SetServerAuthStoresTheFourTextsUnchanged) {
  EXPECT_EQ(invoke("set_server_auth",
                   R"({"baseUrl":"http://127.0.0.1:1/","token":"tok","refreshToken":"ref",)"
                   R"("username":"u","extra":1})"),
            "ok null");
  EXPECT_EQ(invoke("get_auth_status", "{}"),
            R"(ok {"authenticated":true,"base_url":"http://127.0.0.1:1/","username":"u"})");
  auto held = session_->get();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->token, "tok");
  EXPECT_EQ(held->refresh_token, "ref");
}

TEST_F(AuthCommands, EmptyTextsAreASession) {
  EXPECT_EQ(
      invoke("set_server_auth", R"({"baseUrl":"","token":"","refreshToken":"","username":""})"),
      "ok null");
  EXPECT_EQ(invoke("get_auth_status", "{}"),
            R"(ok {"authenticated":true,"base_url":"","username":""})");
}

TEST_F(AuthCommands, ABadArgumentLeavesTheEarlierSession) {
  invoke("set_server_auth", R"({"baseUrl":"a","token":"t","refreshToken":"r","username":"first"})");
  EXPECT_EQ(invoke("set_server_auth", R"({"baseUrl":"b","token":"t","username":"second"})"),
            "err invalid args `refreshToken` for command `set_server_auth`: command "
            "set_server_auth missing required key refreshToken");
  EXPECT_EQ(invoke("set_server_auth",
                   R"({"baseUrl":"b","token":null,"refreshToken":"r","username":"second"})"),
            "err invalid args `token` for command `set_server_auth`: invalid type: null, "
            "expected a string");
  EXPECT_EQ(invoke("get_auth_status", "{}"),
            R"(ok {"authenticated":true,"base_url":"a","username":"first"})");
}

TEST_F(AuthCommands, ASecondSignInReplacesTheFirstAndClearEmptiesTheSlot) {
  invoke("set_server_auth", R"({"baseUrl":"a","token":"t","refreshToken":"r","username":"one"})");
  invoke("set_server_auth", R"({"baseUrl":"b","token":"t2","refreshToken":"r2","username":"two"})");
  EXPECT_EQ(invoke("get_auth_status", "{}"),
            R"(ok {"authenticated":true,"base_url":"b","username":"two"})");
  EXPECT_EQ(invoke("clear_server_auth", "{}"), "ok null");
  EXPECT_EQ(invoke("clear_server_auth", "{}"), "ok null");
  EXPECT_EQ(invoke("get_auth_status", "{}"), R"(ok {"authenticated":false})");
  EXPECT_FALSE(session_->signed_in());
}

}  // namespace
}  // namespace quenlow::commands
