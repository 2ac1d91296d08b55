#include "app/contract.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>

#include "app/catalogue.h"
#include "core/command.h"
#include "host/plugins/plugin_commands.h"

namespace quenlow::app {
namespace {

using Json = nlohmann::ordered_json;

const Json& command_of(const Json& contract, std::string_view name) {
  for (const Json& command : contract["commands"]) {
    if (command["name"] == name) return command;
  }
  throw std::runtime_error("no command " + std::string(name));
}

const Json& payload_of(const Json& contract, std::string_view name) {
  for (const Json& event : contract["events"]) {
    if (event["name"] == name) return event["payload"];
  }
  throw std::runtime_error("no event " + std::string(name));
}

const Json& plugin_of(const Json& contract, std::string_view name) {
  for (const Json& command : contract["plugins"]) {
    if (command["name"] == name) return command;
  }
  throw std::runtime_error("no plugin command " + std::string(name));
}

// Every record a type names, checked to be in the records table.
void expect_known(const Json& contract, const Json& type) {
  if (type["kind"] == "record") {
    EXPECT_TRUE(contract["records"].contains(type["name"].get<std::string>())) << type.dump();
  }
  if (type.contains("of")) expect_known(contract, type["of"]);
  for (const Json& choice : type.value("choices", Json::array())) expect_known(contract, choice);
  for (const Json& alternative : type.value("alternatives", Json::array())) {
    EXPECT_TRUE(contract["records"].contains(alternative["record"].get<std::string>()));
  }
}

TEST(Contract, ListsEveryCommandInCatalogueOrderWithItsArgumentsAndAnswer) {
  const Json contract = Json::parse(program_contract());
  ASSERT_EQ(contract["commands"].size(), catalogue().size());
  for (std::size_t i = 0; i < catalogue().size(); ++i) {
    EXPECT_EQ(contract["commands"][i]["name"], std::string(catalogue()[i].name));
  }
  const Json& get_setting = command_of(contract, "get_setting");
  EXPECT_EQ(get_setting["mode"], "async");
  EXPECT_EQ(get_setting["states"], Json::parse(R"(["pool"])"));
  EXPECT_EQ(get_setting["args"], Json::parse(R"({"kind":"record","name":"GetSettingArgs"})"));
  EXPECT_EQ(get_setting["answer"], Json::parse(R"({"kind":"optional","of":{"kind":"string"}})"));
  EXPECT_EQ(contract["records"]["GetSettingArgs"],
            Json::parse(R"({"fields":[{"name":"key","type":{"kind":"string"},)"
                        R"("required":true,"omitted":false}]})"));

  const Json& device = command_of(contract, "get_device_info");
  EXPECT_TRUE(device["args"].is_null());
  EXPECT_EQ(command_of(contract, "force_reflect")["mode"], "sync");
  EXPECT_EQ(command_of(contract, "pty_resize")["answer"], Json::parse(R"({"kind":"null"})"));

  const Json& send = contract["records"]["SendMessageArgs"]["fields"];
  EXPECT_EQ(send[0]["name"], "chatId");
  EXPECT_EQ(send[3]["name"], "modelPrefs");
  EXPECT_EQ(send[3]["type"],
            Json::parse(R"({"kind":"optional","of":{"kind":"record","name":"ModelPrefs"}})"));
  EXPECT_EQ(send[3]["required"], false);
  EXPECT_TRUE(contract["records"].contains("ModelPrefs"));
}

TEST(Contract, ListsEveryEventWithItsPayload) {
  const Json contract = Json::parse(program_contract());
  std::set<std::string> names;
  for (const Json& event : contract["events"]) {
    EXPECT_TRUE(names.insert(event["name"].get<std::string>()).second) << event["name"];
  }
  EXPECT_EQ(names.size(), event_catalogue().size());
  EXPECT_EQ(payload_of(contract, "agent:stream_chunk"),
            Json::parse(R"({"kind":"record","name":"StreamChunkPayload"})"));
  EXPECT_EQ(payload_of(contract, "auth:refresh_failed"), Json::parse(R"({"kind":"null"})"));
  EXPECT_EQ(payload_of(contract, "deep-link://new-url"),
            Json::parse(R"({"kind":"list","of":{"kind":"string"}})"));
  // A pseudo call (the memory recall, a reflection) has no start time: the page's type says so.
  const Json& call = contract["records"]["ToolCallEvent"]["fields"];
  ASSERT_EQ(call.size(), 5U);
  EXPECT_EQ(call[2]["name"], "started_at");
  EXPECT_EQ(call[2]["omitted"], true);
  const Json& bash = contract["records"]["BashOutputEvent"]["fields"];
  EXPECT_EQ(bash[3]["name"], "exit_code");
  EXPECT_EQ(bash[3]["omitted"], true);
}

TEST(Contract, ListsEveryPluginCommandWithItsArgumentsAndAnswer) {
  const Json contract = Json::parse(program_contract());
  const auto rows = host::plugins::plugin_commands();
  ASSERT_EQ(contract["plugins"].size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(contract["plugins"][i]["name"], std::string(rows[i].name));
    EXPECT_EQ(contract["plugins"][i]["built"], rows[i].built) << rows[i].name;
  }
  const Json& open = plugin_of(contract, "plugin:dialog|open");
  EXPECT_EQ(open["args"], Json::parse(R"({"kind":"record","name":"OpenDialogArgs"})"));
  EXPECT_EQ(open["answer"], Json::parse(R"({"kind":"oneOf","choices":[{"kind":"string"},)"
                                        R"({"kind":"list","of":{"kind":"string"}},)"
                                        R"({"kind":"null"}]})"));
  EXPECT_EQ(contract["records"]["OpenDialogOptions"]["fields"][3]["type"],
            Json::parse(R"({"kind":"optional","of":{"kind":"list","of":)"
                        R"({"kind":"record","name":"DialogFilter"}}})"));
  EXPECT_EQ(contract["records"]["SetTitleArgs"],
            Json::parse(R"({"fields":[{"name":"label","type":{"kind":"optional","of":)"
                        R"({"kind":"string"}},"required":false,"omitted":false},)"
                        R"({"name":"value","type":{"kind":"string"},"required":true,)"
                        R"("omitted":false}]})"));
  EXPECT_EQ(plugin_of(contract, "plugin:app|version")["args"], Json());
  EXPECT_EQ(plugin_of(contract, "plugin:app|version")["answer"],
            Json::parse(R"({"kind":"string"})"));
  EXPECT_EQ(plugin_of(contract, "plugin:deep-link|get_current")["answer"],
            Json::parse(R"({"kind":"optional","of":{"kind":"list","of":{"kind":"string"}}})"));

  const Json& check = plugin_of(contract, "plugin:updater|check");
  EXPECT_EQ(check["built"], true);
  EXPECT_EQ(check["args"], Json());
  EXPECT_EQ(check["answer"],
            Json::parse(R"({"kind":"optional","of":{"kind":"record","name":"UpdateInfo"}})"));
  std::vector<std::string> update_keys;
  for (const Json& field : contract["records"]["UpdateInfo"]["fields"]) {
    update_keys.push_back(field["name"]);
  }
  EXPECT_EQ(update_keys, (std::vector<std::string>{"version", "currentVersion", "date", "body",
                                                   "rawJson", "installBlocked"}));
  const Json& install = plugin_of(contract, "plugin:updater|download_and_install");
  EXPECT_EQ(install["args"], Json());
  EXPECT_EQ(install["answer"], Json::parse(R"({"kind":"null"})"));
}

TEST(Contract, TheUpdatersProgressEventIsTaggedByItsEventMember) {
  const Json contract = Json::parse(program_contract());
  EXPECT_EQ(payload_of(contract, "updater://progress"),
            Json::parse(R"({"kind":"tagged","tag":"event","alternatives":[)"
                        R"({"value":"Started","record":"UpdaterStarted"},)"
                        R"({"value":"Progress","record":"UpdaterProgressed"},)"
                        R"({"value":"Finished","record":"UpdaterFinished"}]})"));
  const Json& records = contract["records"];
  EXPECT_EQ(records["UpdaterStartedData"]["fields"][0]["name"], "contentLength");
  EXPECT_EQ(records["UpdaterStartedData"]["fields"][0]["omitted"], true);
  EXPECT_EQ(records["UpdaterChunk"]["fields"][0]["name"], "chunkLength");
  EXPECT_EQ(records["UpdaterChunk"]["fields"][0]["required"], true);
  EXPECT_EQ(records["UpdaterFinished"], Json::parse(R"({"fields":[]})"));
}

TEST(Contract, EveryRecordNamedIsInTheTable) {
  const Json contract = Json::parse(program_contract());
  for (const Json& command : contract["commands"]) {
    if (!command["args"].is_null()) expect_known(contract, command["args"]);
    expect_known(contract, command["answer"]);
  }
  for (const Json& command : contract["plugins"]) {
    if (!command["args"].is_null()) expect_known(contract, command["args"]);
    expect_known(contract, command["answer"]);
  }
  for (const Json& event : contract["events"]) expect_known(contract, event["payload"]);
  for (const auto& [name, record] : contract["records"].items()) {
    for (const Json& field : record["fields"]) expect_known(contract, field["type"]);
  }
}

struct Named {
  int n = 0;
  static constexpr auto json_record() { return json::record("Same", json::field("n", &Named::n)); }
};
struct AlsoNamed {
  std::string s;
  static constexpr auto json_record() {
    return json::record("Same", json::field("s", &AlsoNamed::s));
  }
};
Named first_body() {
  return {};
}
AlsoNamed second_body() {
  return {};
}

TEST(Contract, TwoRecordsOfOneNameAreAFault) {
  constexpr core::CommandSpec commands[] = {
      core::command<&first_body>("first_cmd", core::kAsync),
      core::command<&second_body>("second_cmd", core::kAsync),
  };
  EXPECT_THROW(contract_json(commands, {}), std::logic_error);
  EXPECT_NO_THROW(contract_json(std::span(commands, 1), {}));
}

}  // namespace
}  // namespace quenlow::app
