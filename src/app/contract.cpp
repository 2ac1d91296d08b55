#include "app/contract.h"

#include <map>
#include <set>
#include <stdexcept>

#include "app/catalogue.h"
#include "host/plugins/plugin_commands.h"
#include "records/event_registry.h"
#include "support/json/writer.h"

namespace quenlow::app {

namespace {

using json::Shape;
using json::TypeInfo;

std::string_view kind_of(Shape shape) {
  switch (shape) {
    case Shape::kNull:
      return "null";
    case Shape::kBool:
      return "bool";
    case Shape::kInteger:
      return "integer";
    case Shape::kFloat:
      return "float";
    case Shape::kString:
      return "string";
    case Shape::kValue:
      return "value";
    case Shape::kOptional:
      return "optional";
    case Shape::kList:
      return "list";
    case Shape::kMap:
      return "map";
    case Shape::kRecord:
      return "record";
    case Shape::kTagged:
      return "tagged";
    case Shape::kOneOf:
      return "oneOf";
  }
  return "value";
}

// Writes types and collects the records they name.
class ContractWriter {
 public:
  explicit ContractWriter(json::Writer& out) : out_(out) {}

  // A call's "args" (null when it takes none) and "answer".
  void call(const TypeInfo* args, const TypeInfo& answer) {
    out_.key("args");
    if (args) {
      type(*args);
    } else {
      out_.null();
    }
    out_.key("answer");
    type(answer);
  }

  void type(const TypeInfo& info) {
    out_.begin_object();
    out_.key("kind");
    out_.string(kind_of(info.shape));
    switch (info.shape) {
      case Shape::kInteger:
      case Shape::kFloat:
        out_.key("name");
        out_.string(info.name);
        break;
      case Shape::kOptional:
      case Shape::kList:
      case Shape::kMap:
        out_.key("of");
        type(*info.element);
        break;
      case Shape::kRecord:
        out_.key("name");
        out_.string(remember(info));
        break;
      case Shape::kTagged:
        out_.key("tag");
        out_.string(info.tag);
        out_.key("alternatives");
        out_.begin_array();
        for (const json::Alternative& alternative : info.alternatives) {
          out_.begin_object();
          out_.key("value");
          out_.string(alternative.tag_value);
          out_.key("record");
          out_.string(remember(*alternative.record));
          out_.end_object();
        }
        out_.end_array();
        break;
      case Shape::kOneOf:
        out_.key("choices");
        out_.begin_array();
        for (const TypeInfo* choice : info.choices) type(*choice);
        out_.end_array();
        break;
      default:
        break;
    }
    out_.end_object();
  }

  // The records named so far and those their fields name, in name order.
  void records() {
    for (const auto& [name, info] : std::map(records_)) reach(*info);
    const std::map<std::string_view, const TypeInfo*> all = records_;
    out_.begin_object();
    for (const auto& [name, info] : all) {
      out_.key(name);
      out_.begin_object();
      out_.key("fields");
      out_.begin_array();
      for (const json::FieldInfo& field : info->fields) {
        out_.begin_object();
        out_.key("name");
        out_.string(field.name);
        out_.key("type");
        type(*field.type);
        out_.key("required");
        out_.boolean(field.required);
        out_.key("omitted");
        out_.boolean(field.omitted);
        out_.end_object();
      }
      out_.end_array();
      out_.end_object();
    }
    out_.end_object();
  }

 private:
  std::string_view remember(const TypeInfo& record) {
    auto [at, added] = records_.emplace(record.name, &record);
    if (!added && at->second != &record) {
      throw std::logic_error("two records are named " + std::string(record.name));
    }
    return record.name;
  }

  // Remembers every record `info` names, through its fields, elements and alternatives.
  void reach(const TypeInfo& info) {
    if (info.element) reach(*info.element);
    for (const json::Alternative& alternative : info.alternatives) reach(*alternative.record);
    for (const TypeInfo* choice : info.choices) reach(*choice);
    if (info.shape != Shape::kRecord) return;
    if (!reached_.emplace(&info).second) return;
    remember(info);
    for (const json::FieldInfo& field : info.fields) reach(*field.type);
  }

  json::Writer& out_;
  std::map<std::string_view, const TypeInfo*> records_;
  std::set<const TypeInfo*> reached_;
};

}  // namespace

std::span<const EventSpec> event_catalogue() {
  return records::event_types();
}

std::string contract_json(std::span<const core::CommandSpec> commands,
                          std::span<const EventSpec> events,
                          std::span<const host::plugins::PluginCommandSpec> plugins) {
  std::string text;
  json::Writer out(text, json::Style::kIndented);
  ContractWriter types(out);
  out.begin_object();
  out.key("commands");
  out.begin_array();
  for (const core::CommandSpec& spec : commands) {
    out.begin_object();
    out.key("name");
    out.string(spec.name);
    out.key("mode");
    out.string(spec.mode == core::kSync ? "sync" : "async");
    out.key("states");
    out.begin_array();
    for (const core::StateParam& state : spec.states) out.string(state.name);
    out.end_array();
    types.call(spec.args, *spec.answer);
    out.end_object();
  }
  out.end_array();
  out.key("plugins");
  out.begin_array();
  for (const host::plugins::PluginCommandSpec& spec : plugins) {
    out.begin_object();
    out.key("name");
    out.string(spec.name);
    out.key("built");
    out.boolean(spec.built);
    types.call(spec.args, *spec.answer);
    out.end_object();
  }
  out.end_array();
  out.key("events");
  out.begin_array();
  for (const EventSpec& event : events) {
    out.begin_object();
    out.key("name");
    out.string(event.name);
    out.key("payload");
    types.type(*event.payload);
    out.end_object();
  }
  out.end_array();
  out.key("records");
  types.records();
  out.end_object();
  text += '\n';
  return text;
}

std::string program_contract() {
  return contract_json(catalogue(), event_catalogue(), host::plugins::plugin_commands());
}

}  // namespace quenlow::app
