/*
 * Reads and writes a schedule as JSON whose `kind` tag selects the variant. Writing puts the tag
 * first and then the variant's fields. Reading accepts an object or an array: it first takes the
 * whole input from the reader, buffering the members, and only then decodes them as the type the
 * tag names. The variant's index links the tag names, the type dispatch and the writer.
 */
#include "records/schedule.h"

#include <array>
#include <cstddef>
#include <set>
#include <tuple>
#include <type_traits>

#include "support/json/json.h"

namespace quenlow::records {
namespace {

// The position is the variant index: `schedule_kind` indexes this with `spec.index()` and
// `by_kind` switches on it, so a new or moved kind must change in all of these together.
constexpr std::array<std::string_view, 3> kKinds = {"at", "every", "cron"};

}  // namespace

std::string_view schedule_kind(const ScheduleSpec& spec) {
  return kKinds[spec.index()];
}

}  // namespace quenlow::records

namespace quenlow::json {
namespace {

using records::ScheduleAt;
using records::ScheduleCron;
using records::ScheduleEvery;
using records::ScheduleSpec;

constexpr std::string_view kTag = "kind";
constexpr std::string_view kExpecting = "internally tagged enum ScheduleSpec";

// Calls `read_one` with the type of the variant at `kind` and returns what it read.
template <typename F>
ScheduleSpec by_kind(std::size_t kind, F&& read_one) {
  switch (kind) {
    case 0:
      return read_one(std::type_identity<ScheduleAt>{});
    case 1:
      return read_one(std::type_identity<ScheduleEvery>{});
    // Stands for index 2, since `read_kind` returns only 0 to 2.
    default:
      return read_one(std::type_identity<ScheduleCron>{});
  }
}

template <typename T>
constexpr std::size_t field_count() {
  return std::tuple_size_v<decltype(T::json_record().fields)>;
}

template <typename T>
bool has_field(std::string_view name) {
  return std::apply([&](const auto&... fields) { return ((fields.name == name) || ...); },
                    T::json_record().fields);
}

template <typename T>
void write_fields(Writer& writer, const T& value) {
  // The comma fold writes the fields in the order `json_record` lists them.
  std::apply(
      [&](const auto&... fields) {
        ((writer.key(fields.name),
          Codec<typename std::remove_cvref_t<decltype(fields)>::Member>::write(
              writer, value.*fields.member)),
         ...);
      },
      T::json_record().fields);
}

// The tag's value: the index of its variant.
std::size_t read_kind(Reader& reader) {
  if (reader.peek() != Kind::kString) reader.invalid_type("variant identifier");
  const std::string kind = reader.read_string();
  for (std::size_t i = 0; i < records::kKinds.size(); ++i) {
    if (kind == records::kKinds[i]) return i;
  }
  reader.fail("unknown variant `" + kind + "`, expected one of `at`, `every`, `cron`");
}

// Reads a variant from the members or elements already taken from `reader`; a failure is
// reported at the reader's current place.
template <typename T>
T read_body(Reader& reader, const Value& body) {
  try {
    return from_value<T>(body);
  } catch (const Error& error) {
    reader.fail(error.message());
  }
}

// {"kind": …, members…}: the tag may come anywhere among the members.
ScheduleSpec read_object(Reader& reader) {
  std::optional<std::size_t> kind;
  // Members wait here untyped because the tag that decides their type may come last.
  Value members = Value::object();
  std::set<std::string> repeated;
  reader.begin_object();
  while (auto key = reader.next_key()) {
    if (*key == kTag) {
      if (kind) reader.fail("duplicate field `kind`");
      kind = read_kind(reader);
      continue;
    }
    std::string name(*key);
    // A repeat is only noted, since whether it is an error depends on the variant, which may still
    // be unknown.
    if (members.contains(name)) repeated.insert(name);
    members[name] = reader.read_value();
  }
  reader.end_object();
  if (!kind) reader.fail("missing field `kind`");
  return by_kind(*kind, [&](auto type) -> ScheduleSpec {
    using T = typename decltype(type)::type;
    for (const auto& name : repeated) {
      // Only a repeated field of the chosen variant fails; other repeated names pass this check.
      if (has_field<T>(name)) reader.fail("duplicate field `" + name + "`");
    }
    return read_body<T>(reader, members);
  });
}

// [kind, members in declaration order…]
ScheduleSpec read_array(Reader& reader) {
  reader.begin_array();
  if (!reader.next_element()) {
    reader.end_array();
    reader.fail("missing field `kind`");
  }
  const std::size_t kind = read_kind(reader);
  Value elements = Value::array();
  while (reader.next_element()) elements.push_back(reader.read_value());
  reader.end_array();
  return by_kind(kind, [&](auto type) -> ScheduleSpec {
    using T = typename decltype(type)::type;
    constexpr std::size_t kCount = field_count<T>();
    Value head = Value::array();
    // The tag is not in `elements`, so index 0 is the variant's first field.
    for (std::size_t i = 0; i < elements.size() && i < kCount; ++i) head.push_back(elements[i]);
    T value = read_body<T>(reader, head);
    // Checked after decoding, so a bad element is reported before a surplus one. With one field
    // and two elements after the tag, the text is "invalid length 2, expected 1 element in
    // sequence".
    if (elements.size() > kCount) {
      reader.fail("invalid length " + std::to_string(elements.size()) + ", expected " +
                  std::to_string(kCount) + (kCount == 1 ? " element" : " elements") +
                  " in sequence");
    }
    return value;
  });
}

}  // namespace

void Codec<ScheduleSpec>::write(Writer& writer, const ScheduleSpec& spec) {
  writer.begin_object();
  writer.key(kTag);
  writer.string(records::schedule_kind(spec));
  std::visit([&](const auto& variant) { write_fields(writer, variant); }, spec);
  writer.end_object();
}

void Codec<ScheduleSpec>::read(Reader& reader, ScheduleSpec& out) {
  switch (reader.peek()) {
    case Kind::kObject:
      // `out` is assigned only once the read has succeeded, so a thrown error leaves it as it was.
      out = read_object(reader);
      return;
    case Kind::kArray:
      out = read_array(reader);
      return;
    default:
      reader.invalid_type(kExpecting);
  }
}

}  // namespace quenlow::json
