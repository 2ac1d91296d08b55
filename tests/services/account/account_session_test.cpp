/*
 * Checks that a session holder starts signed out, that a second set replaces the first, and that
 * clearing it twice leaves it signed out.
 */
#include "services/account/account_session.h"

#include <gtest/gtest.h>

namespace quenlow::services::account {
namespace {

TEST(AccountSession, HoldsOneSessionAtATime) {
  AccountSession session;
  EXPECT_FALSE(session.get());
  session.set({"http://a/", "t1", "r1", "u1"});
  session.set({"", "", "", ""});
  ASSERT_TRUE(session.signed_in());
  EXPECT_EQ(session.get()->base_url, "");
  session.clear();
  session.clear();
  EXPECT_FALSE(session.signed_in());
}

}  // namespace
}  // namespace quenlow::services::account
