/*
 * Turns cron text into per-field bit sets that a search can test without looking at the text
 * again. The text is split at blanks, and the number of fields decides whether seconds and a year
 * are present and how weekdays are numbered. A field is first expanded into a table indexed by the
 * value as written, which is then packed into the result's own numbering. An invalid item makes
 * the whole parse return none, so callers don't see a half-filled expression.
 */
#include "services/scheduler/cron_expression.h"

#include <array>
#include <charconv>
#include <string>
#include <vector>

namespace quenlow::services::scheduler {
namespace {

struct Name {
  std::string_view text;
  unsigned index;  // month 1..12, weekday 0 Sunday..6 Saturday
};

// Names must be lower case here, because only the input side is folded. "may" appears once since
// its short and full forms are the same.
constexpr std::array kMonthNames = {
    Name{"jan", 1},      Name{"feb", 2},       Name{"mar", 3},      Name{"apr", 4},
    Name{"may", 5},      Name{"jun", 6},       Name{"jul", 7},      Name{"aug", 8},
    Name{"sep", 9},      Name{"oct", 10},      Name{"nov", 11},     Name{"dec", 12},
    Name{"january", 1},  Name{"february", 2},  Name{"march", 3},    Name{"april", 4},
    Name{"june", 6},     Name{"july", 7},      Name{"august", 8},   Name{"september", 9},
    Name{"october", 10}, Name{"november", 11}, Name{"december", 12}};

constexpr std::array kWeekdayNames = {
    Name{"sun", 0},    Name{"mon", 1},      Name{"tue", 2},       Name{"wed", 3},
    Name{"thu", 4},    Name{"fri", 5},      Name{"sat", 6},       Name{"sunday", 0},
    Name{"monday", 1}, Name{"tuesday", 2},  Name{"wednesday", 3}, Name{"thursday", 4},
    Name{"friday", 5}, Name{"saturday", 6}, Name{"tues", 2},      Name{"thurs", 4}};

enum class Names { kNone, kMonths, kWeekdays };

// One field of the written form: its value range, its names and whether "?" is allowed.
struct FieldSpec {
  unsigned min;
  unsigned max;
  Names names;
  bool question;
  unsigned weekday_base;  // the value a weekday name of index 0 (Sunday) takes
};

constexpr FieldSpec kSecond{0, 59, Names::kNone, false, 0};
constexpr FieldSpec kMinute{0, 59, Names::kNone, false, 0};
constexpr FieldSpec kHour{0, 23, Names::kNone, false, 0};
constexpr FieldSpec kDayOfMonth{1, 31, Names::kNone, true, 0};
constexpr FieldSpec kMonth{1, 12, Names::kMonths, false, 0};
// 0 and 7 are both accepted as Sunday, so "5-7" can express Friday to Sunday, while "fri-sun"
// becomes 5-0 and is refused as backward.
constexpr FieldSpec kWeekdayFive{0, 7, Names::kWeekdays, true, 0};
// The base of 1 shifts names to this form's numbering: "sun" is 1 and "sat" is 7.
constexpr FieldSpec kWeekdaySix{1, 7, Names::kWeekdays, true, 1};
constexpr FieldSpec kYear{kFirstCronYear, kLastCronYear, Names::kNone, false, 0};

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string_view> split_fields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    if (i > start) fields.push_back(text.substr(start, i - start));
  }
  return fields;
}

// `lower` must already be lower case. Folding covers ASCII letters only, so the result doesn't
// depend on the locale.
bool equals_folded(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

std::optional<unsigned> parse_number(std::string_view text) {
  // Nine digits fit in a 32-bit unsigned, and adding such a step to a field value cannot wrap
  // around in parse_item's loop.
  if (text.empty() || text.size() > 9) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters such as "5x". Signs are refused too, as from_chars
  // accepts neither for an unsigned type.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<unsigned> parse_name(std::string_view text, const FieldSpec& spec) {
  if (spec.names == Names::kMonths) {
    for (const auto& name : kMonthNames) {
      if (equals_folded(text, name.text)) return name.index;
    }
  } else if (spec.names == Names::kWeekdays) {
    for (const auto& name : kWeekdayNames) {
      if (equals_folded(text, name.text)) return name.index + spec.weekday_base;
    }
  }
  return std::nullopt;
}

bool starts_with_digit(std::string_view text) {
  return !text.empty() && text.front() >= '0' && text.front() <= '9';
}

// A single value: a number within the field, or a name where the field has names.
std::optional<unsigned> parse_value(std::string_view text, const FieldSpec& spec, bool& named) {
  named = !starts_with_digit(text);
  const auto value = named ? parse_name(text, spec) : parse_number(text);
  // The range check also protects the table write in parse_item, which uses the value as an index.
  if (!value || *value < spec.min || *value > spec.max) return std::nullopt;
  return value;
}

// Adds the values of one list item to `values` (bit n: written value n).
bool parse_item(std::string_view item, const FieldSpec& spec, std::vector<bool>& values) {
  std::optional<unsigned> step;
  const std::size_t slash = item.find('/');
  std::string_view base = item;
  if (slash != std::string_view::npos) {
    step = parse_number(item.substr(slash + 1));
    if (!step || *step == 0) return false;
    base = item.substr(0, slash);
  }
  unsigned first = spec.min;
  unsigned last = spec.max;
  // "?" means the same as "*" but takes no step: "?/2" falls through to parse_value, which finds
  // no such name and refuses it.
  if (base == "*" || (spec.question && base == "?" && !step)) {
    // every value
  } else {
    const std::size_t dash = base.find('-');
    bool first_named = false;
    const auto low = parse_value(base.substr(0, dash), spec, first_named);
    if (!low) return false;
    first = *low;
    if (dash != std::string_view::npos) {
      bool last_named = false;
      const auto high = parse_value(base.substr(dash + 1), spec, last_named);
      // Both ends must be numbers or both names, so "mon-5" is refused. Equal ends are fine and
      // give one value, but a range doesn't wrap past the field's maximum.
      if (!high || last_named != first_named || *high < *low) return false;
      last = *high;
    } else if (first_named && step) {
      return false;  // a single name takes no step
    } else if (!step) {
      // Without a step, a lone value stands for itself. With one, `last` stays at the field's
      // maximum, so minute "5/20" gives 5, 25 and 45.
      last = first;
    }
  }
  const unsigned stride = step.value_or(1);
  for (unsigned v = first; v <= last; v += stride) values[v] = true;
  return true;
}

// The written values of one field, or none when any item is invalid.
std::optional<std::vector<bool>> parse_field(std::string_view field, const FieldSpec& spec) {
  // Sized to max + 1 so that a written value is its own index; slots below spec.min stay false.
  std::vector<bool> values(spec.max + 1, false);
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = field.find(',', start);
    const std::string_view item =
        field.substr(start, comma == std::string_view::npos ? field.npos : comma - start);
    // An empty item covers an empty field as well as leading, doubled and trailing commas: after
    // "1," the next item starts at the end of the text and is empty.
    if (item.empty() || !parse_item(item, spec, values)) return std::nullopt;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return values;
}

template <typename Bits>
bool parse_bits(std::string_view field, const FieldSpec& spec, Bits& out) {
  const auto values = parse_field(field, spec);
  if (!values) return false;
  out = 0;
  for (unsigned v = spec.min; v <= spec.max; ++v) {
    // The shifted one has the type of the target because seconds and minutes reach bit 59, beyond
    // a plain int.
    if ((*values)[v]) out |= Bits{1} << v;
  }
  return true;
}

bool parse_weekdays(std::string_view field, const FieldSpec& spec, std::uint8_t& out) {
  const auto values = parse_field(field, spec);
  if (!values) return false;
  out = 0;
  for (unsigned v = spec.min; v <= spec.max; ++v) {
    // Brings both weekday forms to 0 for Sunday. In the five-field form 7 % 7 gives 0, merging
    // with a written 0; in the six-field form 1 becomes 0 and 7 becomes 6.
    if ((*values)[v]) out |= static_cast<std::uint8_t>(1u << ((v - spec.weekday_base) % 7));
  }
  return true;
}

// Only sets bits, so `out.years` must be empty on entry. Bit 0 is the first supported year: 2026
// lands on bit 56.
bool parse_years(std::string_view field, CronExpression& out) {
  const auto values = parse_field(field, kYear);
  if (!values) return false;
  for (unsigned v = kYear.min; v <= kYear.max; ++v) {
    if ((*values)[v]) out.years.set(v - kYear.min);
  }
  return true;
}

// Starts from midnight on every day and then narrows or widens single fields, which is why
// "@daily" changes nothing. Matching is exact, so "@Daily" is refused.
std::optional<CronExpression> shorthand(std::string_view text) {
  CronExpression e;
  e.seconds = 1;
  e.minutes = 1;
  e.hours = 1;
  e.days_of_month = 0xFFFFFFFEu;
  e.months = 0x1FFE;
  e.days_of_week = 0x7F;
  e.years.set();
  if (text == "@yearly") {
    e.days_of_month = 1u << 1;
    e.months = 1u << 1;
  } else if (text == "@monthly") {
    e.days_of_month = 1u << 1;
  } else if (text == "@weekly") {
    e.days_of_week = 1;
  } else if (text == "@daily") {
  } else if (text == "@hourly") {
    e.hours = 0xFFFFFF;
  } else {
    return std::nullopt;
  }
  return e;
}

}  // namespace

std::optional<CronExpression> try_parse_cron(std::string_view text) {
  const auto fields = split_fields(text);
  if (fields.size() == 1 && fields[0].starts_with('@')) return shorthand(fields[0]);
  if (fields.size() < 5 || fields.size() > 7) return std::nullopt;
  CronExpression e;
  const bool five = fields.size() == 5;
  std::size_t i = 0;
  if (five) {
    // Bit 0 alone: the five-field form runs at second 0 of a matching minute.
    e.seconds = 1;
  } else if (!parse_bits(fields[i++], kSecond, e.seconds)) {
    return std::nullopt;
  }
  // The || chain runs left to right and stops at the first failure, so each i++ takes the next
  // field in written order. Reordering these calls would change which field is read as what.
  if (!parse_bits(fields[i++], kMinute, e.minutes) || !parse_bits(fields[i++], kHour, e.hours) ||
      !parse_bits(fields[i++], kDayOfMonth, e.days_of_month) ||
      !parse_bits(fields[i++], kMonth, e.months) ||
      !parse_weekdays(fields[i++], five ? kWeekdayFive : kWeekdaySix, e.days_of_week)) {
    return std::nullopt;
  }
  // `i` is now 5 or 6, so a field is left over only in the seven-field form.
  if (i < fields.size()) {
    if (!parse_years(fields[i], e)) return std::nullopt;
  } else {
    e.years.set();
  }
  return e;
}

}  // namespace quenlow::services::scheduler
