/*
 * Builds a JSON Schema value by walking a TypeInfo tree. json_schema and field_schema call each
 * other: a record asks for the schema of each visible field, which starts from the schema of the
 * field's type and adds the field's own limits and texts.
 */
#include "support/json/schema.h"

#include <nlohmann/json.hpp>
#include <string>

#include "support/json/json.h"
#include "support/json/writer.h"

namespace quenlow::json {
namespace {

std::string_view type_name(Shape shape) {
  switch (shape) {
    case Shape::kNull:
      return "null";
    case Shape::kBool:
      return "boolean";
    case Shape::kInteger:
      return "integer";
    case Shape::kFloat:
      return "number";
    case Shape::kString:
      return "string";
    case Shape::kList:
      return "array";
    // kOptional and kValue never get here, since json_schema returns for both before asking for a
    // name.
    default:
      return "object";
  }
}

Value field_schema(const FieldInfo& field) {
  Value out = json_schema(*field.type);
  const FieldSchema& schema = field.schema;
  if (!schema.description.empty()) out["description"] = schema.description;
  if (!schema.choices.empty()) {
    Value choices = Value::array();
    for (std::string_view choice : schema.choices) choices.push_back(choice);
    out["enum"] = std::move(choices);
  }
  if (schema.minimum) out["minimum"] = *schema.minimum;
  if (schema.maximum) out["maximum"] = *schema.maximum;
  // The default goes through JSON text: write_default writes it as the codecs would, and parsing
  // that text gives the value to store.
  if (field.write_default) {
    std::string text;
    Writer writer(text);
    field.write_default(writer);
    out["default"] = parse(text);
  }
  return out;
}

}  // namespace

Value json_schema(const TypeInfo& info) {
  if (info.shape == Shape::kOptional) return json_schema(*info.element);
  // An empty schema object places no limit on the value.
  if (info.shape == Shape::kValue) return Value::object();
  Value out = {{"type", type_name(info.shape)}};
  if (info.shape == Shape::kList) out["items"] = json_schema(*info.element);
  if (info.shape != Shape::kRecord) return out;
  Value properties = Value::object();
  Value required = Value::array();
  for (const FieldInfo& field : info.fields) {
    // Skipping here also keeps a hidden field out of "required", even when it is flagged as
    // required.
    if (field.schema.hidden) continue;
    properties[std::string(field.name)] = field_schema(field);
    if (field.schema.required) required.push_back(field.name);
  }
  out["properties"] = std::move(properties);
  out["required"] = std::move(required);
  return out;
}

}  // namespace quenlow::json
