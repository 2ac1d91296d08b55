#include "records/event_registry.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace quenlow::records {
namespace {

// Two records claiming one event name would give the page two payload forms for it.
TEST(EventRegistry, GivesEachEventNameOneRecord) {
  std::set<std::string_view> names;
  std::set<std::string_view> records;
  for (const EventType& event : event_types()) {
    EXPECT_TRUE(names.insert(event.name).second) << event.name << " has two records";
    if (event.payload->shape != json::Shape::kRecord) continue;
    EXPECT_TRUE(records.insert(event.payload->name).second)
        << event.payload->name << " is listed twice";
  }
  EXPECT_TRUE(names.contains(BashOutputEvent::kEvent));
  EXPECT_TRUE(names.contains(ToolCallEvent::kEvent));
}

}  // namespace
}  // namespace quenlow::records
