/*
 * Checks what the command template derives from a plain function: the states it needs, its
 * argument record, its answer type and a runner. A run fetches the states from the app's registry,
 * reads the arguments, calls the function and writes its result as JSON text. Failures are thrown,
 * and the fixture turns them into text for comparison.
 */
#include "core/command.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/pool.h"
#include "host/recording_host.h"
#include "services/account/account_session.h"
#include "support/json/json.h"

namespace quenlow::core {
namespace {

using enum Mode;
using services::account::AccountSession;

struct KeyArgs {
  std::string key;
  static constexpr auto json_record() {
    return json::record("KeyArgs", json::field("key", &KeyArgs::key));
  }
};

// The bodies are plain functions given as template arguments and cannot capture anything, so they
// leave what they received in these globals.
const AccountSession* session_seen = nullptr;
std::string key_seen;

void uses_states(AccountSession&, db::Pool&) {}
void uses_session(AccountSession& session, const KeyArgs& args) {
  session_seen = &session;
  key_seen = args.key;
}
// An empty optional as the result is written as null.
std::optional<std::string> list_things() {
  return std::nullopt;
}
std::vector<std::string> two_texts() {
  return {"a", "é"};
}

class CommandTest : public ::testing::Test {
 protected:
  // The answer, or the text of what the runner threw.
  std::string run(const CommandSpec& spec, const json::Value* args) {
    try {
      return spec.run(app_, spec, args);
    } catch (const std::exception& error) {
      return std::string("refused: ") + error.what();
    }
  }

  // The app is built from the host and the pool, so they are declared first and destroyed after
  // it.
  host::RecordingHost host_;
  runtime::TaskPool pool_;
  App app_{host_, pool_};
  const json::Value no_keys_ = json::Value::object();
};

// States are looked up in parameter order, and the first absent one is named. With nothing
// registered that is the session; once the session is there, the pool is reported.
TEST_F(CommandTest, StatesComeFromTheRegistryInTheBodysOrder) {
  constexpr CommandSpec spec = command<&uses_states>("uses_states", kAsync);
  EXPECT_EQ(run(spec, &no_keys_),
            "refused: state `serverConfig` of command `uses_states` is not registered");
  auto session = std::make_shared<AccountSession>();
  app_.states().manage(session);
  EXPECT_EQ(run(spec, &no_keys_),
            "refused: state `pool` of command `uses_states` is not registered");

  constexpr CommandSpec session_spec = command<&uses_session>("uses_session", kAsync);
  const json::Value args = json::parse(R"({"key":"k"})");
  EXPECT_EQ(run(session_spec, &args), "null");
  // The same address means that the body works on the registered object itself and not on a copy.
  EXPECT_EQ(session_seen, session.get());
  EXPECT_EQ(key_seen, "k");
}

// The spec can be examined without running it: one state, one required key and, for a void body,
// an answer of null.
TEST_F(CommandTest, ABodyReceivesOnlyWhatItDeclares) {
  constexpr CommandSpec spec = command<&uses_session>("uses_session", kAsync);
  ASSERT_EQ(spec.states.size(), 1u);
  EXPECT_EQ(spec.states[0].name, "serverConfig");
  EXPECT_EQ(*spec.states[0].type, typeid(AccountSession));
  ASSERT_NE(spec.args, nullptr);
  ASSERT_EQ(spec.args->fields.size(), 1u);
  EXPECT_EQ(spec.args->fields[0].name, "key");
  EXPECT_TRUE(spec.args->fields[0].required);
  EXPECT_EQ(spec.answer->shape, json::Shape::kNull);
}

TEST_F(CommandTest, ABodyWithoutArgumentsAcceptsAnyPayloadAByteBodyIncluded) {
  constexpr CommandSpec spec = command<&list_things>("list_things", kAsync);
  EXPECT_EQ(spec.args, nullptr);
  // The null pointer stands for a byte body, which would be refused if the function had an
  // argument to read.
  EXPECT_EQ(run(spec, nullptr), "null");
  const json::Value list = json::parse("[1]");
  EXPECT_EQ(run(spec, &list), "null");
}

TEST_F(CommandTest, TheAnswerIsWrittenAsCompactJson) {
  constexpr CommandSpec spec = command<&two_texts>("two_texts", kAsync);
  // No blanks are written, and é stays as it is instead of becoming an escape.
  EXPECT_EQ(run(spec, &no_keys_), R"(["a","é"])");
  EXPECT_EQ(spec.answer->shape, json::Shape::kList);
}

}  // namespace
}  // namespace quenlow::core
