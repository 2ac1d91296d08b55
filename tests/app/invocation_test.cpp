/*
 * Checks how a command's declared parameters are taken out of a call's payload, and what text a
 * refusal carries. The fixture turns one extraction into a string, which is the value written back
 * as JSON, the word none, or the refusal message, so a table of kinds and inputs can be compared
 * by plain equality. The other tests call Invocation::extract directly with several parameters, a
 * byte body or managed states. Two kinds of failure are kept apart: a bad call raises RefusedCall,
 * while a read that does not match the declaration raises UndeclaredParam.
 */
#include "app/command/invocation.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/command/app.h"
#include "db/pool.h"
#include "host/call.h"
#include "host/recording_host.h"
#include "services/account/account_session.h"
#include "support/json/json.h"

namespace quenlow::app {
namespace {

using enum ArgKind;

class InvocationTest : public ::testing::Test {
 protected:
  // The extracted value of the one argument "v" of kind `kind`, as JSON text ("none" for none),
  // or the refusal text.
  std::string extract_one(ArgKind kind, std::string_view args_json) {
    // A named array stays alive through the extraction and the reads in describe, whether or not
    // the spec copies it.
    const Param params[] = {arg("v", kind)};
    CommandSpec spec{"check_kind", Mode::kAsync, params, nullptr};
    try {
      Invocation invocation =
          Invocation::extract(app_, spec, host::Payload::json(json::parse(args_json)));
      // Reading happens inside the try as well, so a refusal raised by an accessor would come back
      // as text too.
      return describe(invocation, kind);
    } catch (const RefusedCall& refused) {
      return refused.what();
    }
  }

  static std::string describe(const Invocation& invocation, ArgKind kind) {
    // The bare word none cannot be mistaken for a text value "none", because json::write puts
    // quotes around strings.
    auto opt = [](const auto& value) { return value ? json::write(*value) : "none"; };
    // Each kind is read with the accessor that matches its declaration, since another accessor
    // throws UndeclaredParam. There is no default, so a compiler that warns about unhandled
    // enumerators can point at one without a case.
    switch (kind) {
      case kText:
        return json::write(invocation.text("v"));
      case kOptText:
        return opt(invocation.opt_text("v"));
      case kBool:
        return json::write(invocation.boolean("v"));
      case kOptBool:
        return opt(invocation.opt_bool("v"));
      case kU16:
        return json::write(invocation.u16("v"));
      case kOptU32:
        return opt(invocation.opt_u32("v"));
      case kOptU64:
        return opt(invocation.opt_u64("v"));
      case kJson:
        return json::dump(invocation.json("v"));
      case kOptJsonList:
        return opt(invocation.opt_json_list("v"));
      case kOptModelPrefs:
        return opt(invocation.opt_model_prefs("v"));
      case kOptQuestOptions:
        return opt(invocation.opt_quest_options("v"));
    }
    // Reached only for a kind without a case; it keeps the function from ending without a return
    // value.
    return "";
  }

  // The order matters: app_ is built from host_ and pool_, and members are destroyed in reverse,
  // so the App goes before the two it was given.
  host::RecordingHost host_;
  runtime::TaskPool pool_;
  App app_{host_, pool_};
};

// For a required kind, an absent key and an explicit null are different: {} reports the missing
// key, while null is a type error for text and u16 and an ordinary value for kJson. Numbers fail
// in two ways: 70000 is an integer above the u16 maximum of 65535 and so an invalid value, whereas
// 10.0 is an invalid type although it is whole.
TEST_F(InvocationTest, EachKindAcceptsAndRefusesByItsRules) {
  const std::string refused = "invalid args `v` for command `check_kind`: ";
  const std::string missing = refused + "command check_kind missing required key v";
  // The expected text is a std::string and not a pointer because many rows build it by appending
  // to refused, which yields a temporary.
  struct Case {
    ArgKind kind;
    const char* args;
    std::string expected;
  };
  // 4294967295 is 2^32 - 1 and passes as u32, while one more is refused. 18446744073709551615 is
  // 2^64 - 1 and would lose digits if it went through a double. Objects are written with sorted
  // keys, so b, a comes back as a, b. Model preferences may be an object or a list read by
  // position, where the fifth entry "low" becomes thinkingLevel; fields left out of the object are
  // written as null.
  const Case cases[] = {
      {kText, R"({"v":"a"})", R"("a")"},
      {kText, R"({})", missing},
      {kText, R"({"v":null})", refused + "invalid type: null, expected a string"},
      {kText, R"({"v":1})", refused + "invalid type: integer `1`, expected a string"},
      {kOptText, R"({})", "none"},
      {kOptText, R"({"v":null})", "none"},
      {kOptText, R"({"v":"é"})", R"("é")"},
      {kOptText, R"({"v":false})", refused + "invalid type: boolean `false`, expected a string"},
      {kBool, R"({"v":true})", "true"},
      {kBool, R"({})", missing},
      {kBool, R"({"v":1})", refused + "invalid type: integer `1`, expected a boolean"},
      {kBool, R"({"v":"true"})", refused + "invalid type: string \"true\", expected a boolean"},
      {kOptBool, R"({"v":null})", "none"},
      {kOptBool, R"({"v":false})", "false"},
      {kU16, R"({"v":65535})", "65535"},
      {kU16, R"({"v":0})", "0"},
      {kU16, R"({"v":70000})", refused + "invalid value: integer `70000`, expected u16"},
      {kU16, R"({"v":-1})", refused + "invalid value: integer `-1`, expected u16"},
      {kU16, R"({"v":10.0})", refused + "invalid type: floating point `10.0`, expected u16"},
      {kU16, R"({"v":null})", refused + "invalid type: null, expected u16"},
      {kOptU32, R"({"v":4294967295})", "4294967295"},
      {kOptU32, R"({"v":4294967296})",
       refused + "invalid value: integer `4294967296`, expected u32"},
      {kOptU32, R"({"v":null})", "none"},
      {kOptU64, R"({"v":18446744073709551615})", "18446744073709551615"},
      {kOptU64, R"({})", "none"},
      {kOptU64, R"({"v":10.0})", refused + "invalid type: floating point `10.0`, expected u64"},
      {kOptU64, R"({"v":1e3})", refused + "invalid type: floating point `1000.0`, expected u64"},
      {kOptU64, R"({"v":-1})", refused + "invalid value: integer `-1`, expected u64"},
      {kJson, R"({"v":null})", "null"},
      {kJson, R"({"v":{"b":1,"a":[]}})", R"({"a":[],"b":1})"},
      {kJson, R"({})", missing},
      {kOptJsonList, R"({"v":[1,"a",null]})", R"([1,"a",null])"},
      {kOptJsonList, R"({"v":null})", "none"},
      {kOptJsonList, R"({"v":{}})", refused + "invalid type: map, expected a sequence"},
      {kOptModelPrefs, R"({"v":{"contextTokens":5}})",
       R"({"streaming":null,"contextTokens":5,"multimodal":null,"thinkingEnabled":null,)"
       R"("thinkingLevel":null,"temperature":null})"},
      {kOptModelPrefs, R"({"v":[true,1,null,null,"low",0.5]})",
       R"({"streaming":true,"contextTokens":1,"multimodal":null,"thinkingEnabled":null,)"
       R"("thinkingLevel":"low","temperature":0.5})"},
      {kOptModelPrefs, R"({"v":"x"})",
       refused + "invalid type: string \"x\", expected struct ModelPrefs"},
      {kOptQuestOptions, R"({"v":null})", "none"},
      {kOptQuestOptions, R"({"v":{"specEnabled":true}})", refused + "missing field `goalEnabled`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extract_one(c.kind, c.args), c.expected) << c.args;
  }
}

TEST_F(InvocationTest, APayloadThatIsNotAnObjectHasNoKeys) {
  // A list or a bare string is not refused as such but treated as having no keys, so the optional
  // text is none and the required one is missing. Even the string "v", equal to the parameter's
  // name, does not count as the key.
  EXPECT_EQ(extract_one(kOptText, "[1]"), "none");
  EXPECT_EQ(extract_one(kText, R"("v")"),
            "invalid args `v` for command `check_kind`: command check_kind missing required key v");
  // Key lookup is case-sensitive, so V does not supply v, and undeclared keys are ignored instead
  // of refused.
  EXPECT_EQ(extract_one(kOptU64, R"({"V":3,"other":true})"), "none");
}

TEST_F(InvocationTest, AByteBodyFailsEveryArgumentButNoneIsNeeded) {
  // The argument is optional, yet a byte body still fails it: none stands for an absent or null
  // JSON key, not for a payload that cannot hold keys. Without parameters there is nothing to
  // refuse, so the same body passes below.
  const Param params[] = {arg("path", kOptText)};
  CommandSpec with_args{"read_file", Mode::kAsync, params, nullptr};
  try {
    Invocation::extract(app_, with_args, host::Payload::bytes("raw"));
    FAIL() << "a byte body was accepted";
  } catch (const RefusedCall& refused) {
    EXPECT_STREQ(refused.what(),
                 "invalid args `path` for command `read_file`: command read_file expected a value "
                 "for key path but the IPC call used a bytes payload");
  }
  CommandSpec without_args{"list_things", Mode::kAsync, {}, nullptr};
  EXPECT_NO_THROW(Invocation::extract(app_, without_args, host::Payload::bytes("raw")));
}

TEST_F(InvocationTest, TheFirstFailingParameterIsReported) {
  // Both arguments are wrong in the call below: a is absent and -5 is out of range for u16. The
  // refusal names a, the first in declared order.
  const Param params[] = {arg("a", kText), arg("b", kU16)};
  CommandSpec spec{"two_args", Mode::kAsync, params, nullptr};
  try {
    Invocation::extract(app_, spec, host::Payload::json(json::parse(R"({"b":-5})")));
    FAIL();
  } catch (const RefusedCall& refused) {
    EXPECT_STREQ(
        refused.what(),
        "invalid args `a` for command `two_args`: command two_args missing required key a");
  }
}

TEST_F(InvocationTest, StatesComeFromTheRegistry) {
  // States are resolved during extraction, in declared order. With an empty registry the refusal
  // names serverConfig; once an AccountSession is managed, the same spec gets past it and stops at
  // pool.
  const Param params[] = {state(StateKind::kServerConfig), state(StateKind::kPool)};
  CommandSpec spec{"uses_states", Mode::kAsync, params, nullptr};
  try {
    Invocation::extract(app_, spec, host::Payload());
    FAIL();
  } catch (const RefusedCall& refused) {
    EXPECT_STREQ(refused.what(), "state `serverConfig` of command `uses_states` is not registered");
  }
  auto session = std::make_shared<services::account::AccountSession>();
  app_.states().manage(session);
  try {
    Invocation::extract(app_, spec, host::Payload());
    FAIL();
  } catch (const RefusedCall& refused) {
    EXPECT_STREQ(refused.what(), "state `pool` of command `uses_states` is not registered");
  }
  const Param session_only[] = {state(StateKind::kServerConfig)};
  CommandSpec session_spec{"uses_session", Mode::kAsync, session_only, nullptr};
  Invocation invocation = Invocation::extract(app_, session_spec, host::Payload());
  // Addresses are compared, so the invocation must hand back the registered object itself and not
  // a copy. The pool is not declared in session_spec, hence the throw on the next line.
  EXPECT_EQ(&invocation.state<services::account::AccountSession>(), session.get());
  EXPECT_THROW(invocation.state<db::Pool>(), UndeclaredParam);
}

TEST_F(InvocationTest, ReadingAnUndeclaredArgumentIsAFault) {
  const Param params[] = {arg("key", kText)};
  CommandSpec spec{"one_arg", Mode::kAsync, params, nullptr};
  Invocation invocation =
      Invocation::extract(app_, spec, host::Payload::json(json::parse(R"({"key":"k"})")));
  EXPECT_EQ(invocation.text("key"), "k");
  EXPECT_THROW(invocation.text("other"), UndeclaredParam);
  // The argument exists, but it was declared as kText, so the optional accessor is refused: name
  // and kind must both match.
  EXPECT_THROW(invocation.opt_text("key"), UndeclaredParam);
}

}  // namespace
}  // namespace quenlow::app
