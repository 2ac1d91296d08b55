// What a type's JSON form is, as constant data: one TypeInfo per type that has a Codec, the
// records with their fields. The program prints these as its contract with the page, and tests
// read them to pin the keys a command takes.
//
//   const json::TypeInfo& info = json::type_info<records::ModelPrefs>();
//   info.shape == json::Shape::kRecord; info.fields[1].name == "contextTokens"
//
// Specialise json::Describe<T> beside a Codec<T> of a type's own (see records/schedule.h).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "support/json/record.h"

namespace quenlow::json {

enum class Shape : std::uint8_t {
  kNull,  // always null (an answer without a value)
  kBool,
  kInteger,  // `name` says which: "u16", "i64"…
  kFloat,    // "f32" or "f64"
  kString,
  kValue,     // any JSON value
  kOptional,  // `element`, or null
  kList,      // of `element`
  kMap,       // text keys, values of `element`
  kRecord,    // `fields`, written in their order
  kTagged,    // an object tagged by the member `tag`: one of `alternatives`
  kOneOf,     // any one of `choices`, told apart by their JSON kinds
};

struct TypeInfo;

struct FieldInfo {
  std::string_view name;
  const TypeInfo* type;
  bool required;  // reading fails without it (neither optional nor defaulted)
  bool omitted;   // left out when writing a none value
  FieldSchema schema{};
  // Writes the member of a default-made record; set when the schema offers its default.
  void (*write_default)(Writer& writer) = nullptr;
};

// One alternative of a tagged type: the tag's value and the record beside it.
struct Alternative {
  std::string_view tag_value;
  const TypeInfo* record;
};

struct TypeInfo {
  Shape shape = Shape::kValue;
  std::string_view name;
  const TypeInfo* element = nullptr;
  std::span<const FieldInfo> fields;
  std::string_view tag;
  std::span<const Alternative> alternatives;
  std::span<const TypeInfo* const> choices;
};

constexpr TypeInfo scalar_info(Shape shape, std::string_view name) {
  return {shape, name, nullptr, {}, {}, {}, {}};
}

constexpr TypeInfo element_info(Shape shape, std::string_view name, const TypeInfo* element) {
  return {shape, name, element, {}, {}, {}, {}};
}

// Describe<T>::kInfo is T's TypeInfo; specialised like Codec<T>.
template <typename T>
struct Describe;

// T's description. Usable in constant expressions.
template <typename T>
constexpr const TypeInfo& type_info() {
  return Describe<std::remove_cvref_t<T>>::kInfo;
}

template <>
struct Describe<bool> {
  static constexpr TypeInfo kInfo = scalar_info(Shape::kBool, "bool");
};

template <typename T>
requires(std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>) struct Describe<T> {
  static constexpr TypeInfo kInfo = scalar_info(Shape::kInteger, integer_name<T>());
};

template <typename T>
requires std::floating_point<T>
struct Describe<T> {
  static constexpr TypeInfo kInfo =
      scalar_info(Shape::kFloat, std::same_as<T, float> ? "f32" : "f64");
};

template <>
struct Describe<std::string> {
  static constexpr TypeInfo kInfo = scalar_info(Shape::kString, "string");
};

template <>
struct Describe<Value> {
  static constexpr TypeInfo kInfo = scalar_info(Shape::kValue, "value");
};

template <typename T>
struct Describe<std::optional<T>> {
  static constexpr TypeInfo kInfo = element_info(Shape::kOptional, "optional", &type_info<T>());
};

template <typename T>
struct Describe<std::vector<T>> {
  static constexpr TypeInfo kInfo = element_info(Shape::kList, "list", &type_info<T>());
};

template <typename T>
struct Describe<std::map<std::string, T>> {
  static constexpr TypeInfo kInfo = element_info(Shape::kMap, "map", &type_info<T>());
};

// Writes field I of a default-made T.
template <JsonRecord T, std::size_t I>
void write_initial_member(Writer& writer) {
  static constexpr auto kDef = T::json_record();
  const auto& field = std::get<I>(kDef.fields);
  const T initial{};
  Codec<typename std::remove_cvref_t<decltype(field)>::Member>::write(writer,
                                                                      initial.*field.member);
}

template <JsonRecord T, std::size_t I>
constexpr FieldInfo field_info() {
  constexpr auto field = std::get<I>(T::json_record().fields);
  using Member = typename decltype(field)::Member;
  FieldInfo info{field.name, &type_info<Member>(),
                 !kIsOptional<Member> && !(field.flags & (kDefaulted | kLenient)),
                 kIsOptional<Member> && (field.flags & kSkipIfNone) != 0, field.schema};
  if constexpr (field.schema.offers_default) info.write_default = &write_initial_member<T, I>;
  return info;
}

// The fields of record T, from its field table.
template <JsonRecord T>
constexpr auto record_fields() {
  constexpr std::size_t kCount = std::tuple_size_v<decltype(T::json_record().fields)>;
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<FieldInfo, kCount>{field_info<T, I>()...};
  }
  (std::make_index_sequence<kCount>{});
}

template <JsonRecord T>
struct Describe<T> {
  static constexpr auto kFields = record_fields<T>();
  static constexpr TypeInfo kInfo{
      Shape::kRecord, T::json_record().name, nullptr, kFields, {}, {}, {}};
};

// The description of a value that is always null.
inline constexpr TypeInfo kNullInfo = scalar_info(Shape::kNull, "null");

}  // namespace quenlow::json
