/*
 * Builds a compile-time table pairing each listed record's event name with its type description,
 * and hands it out as a span over static storage.
 */
#include "records/event_registry.h"

#include <array>

namespace quenlow::records {
namespace {

template <class... E>
constexpr std::array<EventType, sizeof...(E)> types_of(EventList<E...> /*records*/) {
  return {EventType{E::kEvent, &json::type_info<E>()}...};
}

constexpr auto kEventTypes = types_of(EventRecords{});

}  // namespace

std::span<const EventType> event_types() {
  return kEventTypes;
}

}  // namespace quenlow::records
