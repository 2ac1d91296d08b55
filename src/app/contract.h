// The program's contract with its pages: every command with its mode, states, argument keys and
// kinds and its answer, every plugin command the hosts know with its arguments and answer, every
// event with its payload, and the records they name. Printed by
// `quenlow --print-contract` and by the build's contract tool; the front end generates its
// command client's types (frontend/src/api/contract.gen.ts) from it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/command_spec.h"
#include "host/plugins/plugin_command.h"
#include "records/event_registry.h"
#include "support/json/type_info.h"

namespace quenlow::app {

// One event the back end sends: its name and its payload's form.
using EventSpec = records::EventType;

// Every event the back end and the hosts send: the event registry's records.
std::span<const EventSpec> event_catalogue();

// The contract of `commands`, `events` and `plugins` as indented JSON:
//   {"commands":[{"name","mode","states","args","answer"}…],
//    "plugins":[{"name","built","args","answer"}…], "events":[{"name","payload"}…],
//    "records":{name:{"fields":[{"name","type","required","omitted"}…]}…}}
// A type is {"kind":"string"|"bool"|"value"|"null"}, {"kind":"integer"|"float","name":"u16"…},
// {"kind":"optional"|"list"|"map","of":type}, {"kind":"record","name"}, {"kind":"tagged",
// "tag","alternatives":[{"value","record"}…]} or {"kind":"oneOf","choices":[type…]}. Throws
// std::logic_error when two different records share a name. Any thread.
std::string contract_json(std::span<const core::CommandSpec> commands,
                          std::span<const EventSpec> events,
                          std::span<const host::plugins::PluginCommandSpec> plugins = {});

// The program's own contract: the catalogue, the plugin commands and the event catalogue.
std::string program_contract();

}  // namespace quenlow::app
