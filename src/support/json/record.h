// Records: plain structs that declare their JSON fields once. The one table drives writing
// (declaration order, none as null) and strict reading (exact keys in any order, unknown keys
// skipped, a key given twice or a missing required key failing, or the positional array form).
//
//   struct TokenUsage {
//     std::int64_t prompt_tokens = 0;
//     std::int64_t completion_tokens = 0;
//     static constexpr auto json_record() {
//       return json::record("TokenUsage", json::field("prompt_tokens", &TokenUsage::prompt_tokens),
//                           json::field("completion_tokens", &TokenUsage::completion_tokens));
//     }
//   };
//
// A std::optional member is optional (missing or null gives none); kDefaulted keeps the member's
// initial value when the key is missing; kSkipIfNone leaves a none member out when writing.
// kLenient reads a member of outside answers the way a lookup in a generic value would: a value
// of another type (or a number the member cannot hold) resets the member (none, empty, zero,
// a default record), a missing key keeps its initial value, and a key given twice keeps the
// last value. Inside a lenient member, a record reads only objects and a list takes every
// element, resetting those that do not fit; the record's own fields keep their own flags.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "support/json/codec.h"
#include "support/json/value_reader.h"

namespace quenlow::json {

inline constexpr unsigned kRequired = 0;
inline constexpr unsigned kDefaulted = 1;
inline constexpr unsigned kSkipIfNone = 2;
inline constexpr unsigned kLenient = 4;

// What a JSON Schema of the record says of a field beside its type (see schema.h).
struct FieldSchema {
  std::string_view description;
  bool required = false;                      // listed in "required"
  bool hidden = false;                        // read, but left out of "properties"
  bool offers_default = false;                // "default": the member's initial value
  std::span<const std::string_view> choices;  // "enum"
  std::optional<std::int64_t> minimum;
  std::optional<std::int64_t> maximum;
};

// One field of a record. The builders add what its JSON Schema shows:
//   json::field("n", &Args::n).describe("How many").range(1, 4)
template <typename T, typename M>
struct Field {
  using Member = M;
  std::string_view name;
  M T::*member;
  unsigned flags;
  FieldSchema schema{};
  std::string_view missing_text{};  // what a reader of outside arguments fails with (required)

  constexpr Field describe(std::string_view text) const {
    Field out = *this;
    out.schema.description = text;
    return out;
  }
  // Listed in "required"; a non-empty text is the failure of an argument reader without it.
  constexpr Field required(std::string_view text = {}) const {
    Field out = *this;
    out.schema.required = true;
    out.missing_text = text;
    return out;
  }
  constexpr Field hidden() const {
    Field out = *this;
    out.schema.hidden = true;
    return out;
  }
  constexpr Field offers_default() const {
    Field out = *this;
    out.schema.offers_default = true;
    return out;
  }
  constexpr Field one_of(std::span<const std::string_view> choices) const {
    Field out = *this;
    out.schema.choices = choices;
    return out;
  }
  constexpr Field range(std::int64_t minimum, std::int64_t maximum) const {
    Field out = *this;
    out.schema.minimum = minimum;
    out.schema.maximum = maximum;
    return out;
  }
};

template <typename T, typename M>
constexpr Field<T, M> field(std::string_view name, M T::*member, unsigned flags = kRequired) {
  return {name, member, flags};
}

template <typename... Fields>
struct RecordDef {
  std::string_view name;
  std::tuple<Fields...> fields;
};

template <typename T, typename... Ms>
constexpr auto record(std::string_view name, Field<T, Ms>... fields) {
  return RecordDef<Field<T, Ms>...>{name, {fields...}};
}

template <typename T>
concept JsonRecord = requires {
  T::json_record();
};

template <typename T>
inline constexpr bool kIsVector = false;
template <typename T>
inline constexpr bool kIsVector<std::vector<T>> = true;

// Reads the next value into `out` leniently (see kLenient); false, with `out` reset, when the
// value does not fit. Syntax errors and the depth limit still throw json::Error.
template <typename T>
bool read_lenient(Reader& reader, T& out);

template <JsonRecord T>
struct Codec<T> {
  static void write(Writer& writer, const T& value) {
    writer.begin_object();
    std::apply([&](const auto&... fields) { (write_field(writer, value, fields), ...); },
               kDef.fields);
    writer.end_object();
  }

  static void read(Reader& reader, T& out) {
    switch (reader.peek()) {
      case Kind::kObject:
        read_object(reader, out);
        return;
      case Kind::kArray:
        read_array(reader, out);
        return;
      default:
        reader.invalid_type("struct " + std::string(kDef.name));
    }
  }

 private:
  static constexpr auto kDef = T::json_record();
  static constexpr std::size_t kCount = std::tuple_size_v<decltype(kDef.fields)>;

  template <typename F>
  static void write_field(Writer& writer, const T& value, const F& field) {
    const auto& member = value.*field.member;
    if constexpr (kIsOptional<typename F::Member>) {
      if ((field.flags & kSkipIfNone) && !member) return;
    }
    writer.key(field.name);
    Codec<typename F::Member>::write(writer, member);
  }

  template <std::size_t... I>
  static bool read_member(Reader& reader, T& out, std::string_view key,
                          std::array<bool, kCount>& seen, std::index_sequence<I...>) {
    bool matched = false;
    (
        [&] {
          const auto& field = std::get<I>(kDef.fields);
          if (matched || field.name != key) return;
          matched = true;
          if (field.flags & kLenient) {
            seen[I] = true;
            read_lenient(reader, out.*field.member);
            return;
          }
          if (seen[I]) reader.fail("duplicate field `" + std::string(field.name) + "`");
          seen[I] = true;
          Codec<typename std::remove_cvref_t<decltype(field)>::Member>::read(reader,
                                                                             out.*field.member);
        }(),
        ...);
    return matched;
  }

  template <std::size_t... I>
  static void check_missing(Reader& reader, T& out, const std::array<bool, kCount>& seen,
                            std::index_sequence<I...>) {
    (
        [&] {
          const auto& field = std::get<I>(kDef.fields);
          using Member = typename std::remove_cvref_t<decltype(field)>::Member;
          if (seen[I] || (field.flags & (kDefaulted | kLenient))) return;
          if constexpr (kIsOptional<Member>) {
            (out.*field.member).reset();
          } else {
            reader.fail("missing field `" + std::string(field.name) + "`");
          }
        }(),
        ...);
  }

  template <typename U>
  friend bool read_lenient(Reader& reader, U& out);

  static void read_object(Reader& reader, T& out) {
    std::array<bool, kCount> seen{};
    reader.begin_object();
    while (auto key = reader.next_key()) {
      if (!read_member(reader, out, *key, seen, std::make_index_sequence<kCount>{})) reader.skip();
    }
    reader.end_object();
    check_missing(reader, out, seen, std::make_index_sequence<kCount>{});
  }

  template <std::size_t... I>
  static void read_elements(Reader& reader, T& out, std::index_sequence<I...>) {
    bool ended = false;
    (
        [&] {
          const auto& field = std::get<I>(kDef.fields);
          using Member = typename std::remove_cvref_t<decltype(field)>::Member;
          if (!ended && reader.next_element()) {
            Codec<Member>::read(reader, out.*field.member);
            return;
          }
          if (!ended) {
            ended = true;
            reader.end_array();
          }
          if (!(field.flags & kDefaulted)) {
            reader.fail("invalid length " + std::to_string(I) + ", expected struct " +
                        std::string(kDef.name) + " with " + std::to_string(kCount) +
                        (kCount == 1 ? " element" : " elements"));
          }
        }(),
        ...);
    if (!ended) reader.end_array();
  }

  static void read_array(Reader& reader, T& out) {
    reader.begin_array();
    read_elements(reader, out, std::make_index_sequence<kCount>{});
  }
};

// Reads the next value, then `read(copy, out)` from a reader over that parsed copy; false when
// `read` fails with json::Error. Keeps the generic value out of this header.
bool read_parsed_copy(Reader& reader, void (*read)(Reader& copy, void* out), void* out);

template <typename T>
bool read_lenient(Reader& reader, T& out) {
  const Kind kind = reader.peek();
  const auto refuse = [&] {
    reader.skip();
    out = T{};
    return false;
  };
  if constexpr (kIsOptional<T>) {
    if (kind == Kind::kNull) {
      reader.read_null();
      out.reset();
      return true;
    }
    typename T::value_type value{};
    if (!read_lenient(reader, value)) {
      out.reset();
      return false;
    }
    out = std::move(value);
    return true;
  } else if constexpr (std::same_as<T, std::string>) {
    if (kind != Kind::kString) return refuse();
    out = reader.read_string();
    return true;
  } else if constexpr (std::same_as<T, bool>) {
    if (kind != Kind::kBool) return refuse();
    out = reader.read_bool();
    return true;
  } else if constexpr (std::integral<T>) {
    if (kind != Kind::kUnsigned && kind != Kind::kSigned) return refuse();
    const Number number = reader.read_number();
    const bool fits = number.kind == Kind::kUnsigned
                          ? number.u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())
                          : std::is_signed_v<T> && number.i >= static_cast<std::int64_t>(
                                                                   std::numeric_limits<T>::min());
    out = fits ? (number.kind == Kind::kUnsigned ? static_cast<T>(number.u)
                                                 : static_cast<T>(number.i))
               : T{};
    return fits;
  } else if constexpr (std::floating_point<T>) {
    if (kind != Kind::kUnsigned && kind != Kind::kSigned && kind != Kind::kFloat) return refuse();
    Codec<T>::read(reader, out);
    return true;
  } else if constexpr (std::same_as<T, Value>) {
    Codec<T>::read(reader, out);
    return true;
  } else if constexpr (kIsVector<T>) {
    if (kind != Kind::kArray) return refuse();
    out.clear();
    reader.begin_array();
    while (reader.next_element()) read_lenient(reader, out.emplace_back());
    reader.end_array();
    return true;
  } else if constexpr (JsonRecord<T>) {
    if (kind != Kind::kObject) return refuse();
    out = T{};
    Codec<T>::read_object(reader, out);
    return true;
  } else {
    // A type with a form of its own: checked on a parsed copy, so a misfit leaves the text
    // reader in step.
    const bool fits = read_parsed_copy(
        reader, [](Reader& copy, void* target) { Codec<T>::read(copy, *static_cast<T*>(target)); },
        &out);
    if (!fits) out = T{};
    return fits;
  }
}

}  // namespace quenlow::json
