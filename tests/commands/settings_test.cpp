/*
 * Exercises the settings and model commands through invoke, comparing whole answer strings so that
 * wording, escaping and field order all count. Tests that need a state the commands cannot produce
 * take the db::Pool from app_ and run SQL on it, so both routes work on the same database.
 */
#include "commands/settings.h"

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "db/queries.h"

namespace quenlow::commands {
namespace {

using SettingsCommands = CommandFixture;

TEST_F(SettingsCommands, AnUnknownKeyIsNull) {
  EXPECT_EQ(invoke("get_setting", R"({"key":"workspace_dir"})"), "ok null");
}

TEST_F(SettingsCommands, SetThenGetAnswersTheStoredText) {
  // The JSON escapes stand for D:\工作 "x". The answer escapes the backslash and quotes again but
  // leaves the non-ASCII characters as they are.
  EXPECT_EQ(invoke("set_setting", R"({"key":"any key","value":"D:\\工作 \"x\""})"), "ok null");
  EXPECT_EQ(invoke("get_setting", R"({"key":"any key"})"), R"(ok "D:\\工作 \"x\"")");
  // An empty value replaces the old one and remains a value: reading it gives "", not the null of
  // an unknown key.
  EXPECT_EQ(invoke("set_setting", R"({"key":"any key","value":""})"), "ok null");
  EXPECT_EQ(invoke("get_setting", R"({"key":"any key"})"), R"(ok "")");
  auto pool = app_.state<db::Pool>();
  EXPECT_EQ(db::queries::get_setting(*pool, "any key"), "");
}

TEST_F(SettingsCommands, ArgumentsAreCheckedFirst) {
  EXPECT_EQ(invoke("get_setting", "{}"),
            "err invalid args `key` for command `get_setting`: command get_setting missing "
            "required key key");
  EXPECT_EQ(invoke("get_setting", R"({"key":null})"),
            "err invalid args `key` for command `get_setting`: invalid type: null, expected a "
            "string");
  EXPECT_EQ(invoke("set_setting", R"({"key":"k","value":1})"),
            "err invalid args `value` for command `set_setting`: invalid type: integer `1`, "
            "expected a string");
}

TEST_F(SettingsCommands, SetDefaultModelStoresTheKeyAsTheDefaultModelSetting) {
  EXPECT_EQ(invoke("set_default_model", R"({"key":"deepseek-v4-flash"})"), "ok null");
  EXPECT_EQ(invoke("get_setting", R"({"key":"default_model"})"), R"(ok "deepseek-v4-flash")");
  // The argument is called key although it becomes the stored value; the setting it is stored
  // under is always default_model.
  EXPECT_EQ(invoke("set_default_model", R"({"model":"m"})"),
            "err invalid args `key` for command `set_default_model`: command set_default_model "
            "missing required key key");
}

TEST_F(SettingsCommands, ADatabaseErrorIsTheAnswer) {
  auto pool = app_.state<db::Pool>();
  // Dropping the table makes the next query fail, which shows that the database's own message
  // reaches the caller behind a fixed prefix.
  pool->acquire()->execute("DROP TABLE app_settings");
  EXPECT_EQ(invoke("get_setting", R"({"key":"k"})"),
            "err error returned from database: no such table: app_settings");
}

TEST_F(SettingsCommands, ListModelsIsByProviderThenNameWithoutTheKey) {
  EXPECT_EQ(invoke("list_models", "{}"), "ok []");
  auto pool = app_.state<db::Pool>();
  // Inserted as 1, 2, 3 but listed as 2, 3, 1: provider a precedes b, and within b the name "Z"
  // precedes "a" because uppercase letters have the smaller byte values. Row 2 is disabled and is
  // listed all the same.
  pool->acquire()->execute(
      "INSERT INTO models (id, key, display_name, provider, upstream_host, upstream_model, "
      "api_key, rate, enabled, reasoning) VALUES "
      "('1', 'k1', 'a', 'b', 'h', 'u', 'sk-SECRET', 1, 1, 0), "
      "('2', 'k2', 'a', 'a', 'h', 'u', 'sk-SECRET', 0.5, 0, 1), "
      "('3', 'k3', 'Z', 'b', 'h', 'u', 'sk-SECRET', 0, 1, 1)");
  // Comparing the complete text means an added api_key field would fail the test, as would a rate
  // of 0 written as 0 rather than 0.0.
  EXPECT_EQ(invoke("list_models", "{}"),
            R"(ok [{"id":"2","key":"k2","display_name":"a","provider":"a","upstream_host":"h",)"
            R"("upstream_model":"u","rate":0.5,"enabled":false,"reasoning":true},)"
            R"({"id":"3","key":"k3","display_name":"Z","provider":"b","upstream_host":"h",)"
            R"("upstream_model":"u","rate":0.0,"enabled":true,"reasoning":true},)"
            R"({"id":"1","key":"k1","display_name":"a","provider":"b","upstream_host":"h",)"
            R"("upstream_model":"u","rate":1.0,"enabled":true,"reasoning":false}])");
}

}  // namespace
}  // namespace quenlow::commands
