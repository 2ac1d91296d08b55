// Every event the back end and the hosts send, each name with its one record. records::emit
// sends only these records, the program's contract lists them for the page, and the registry's
// test holds every name to one record. Any thread.
#pragma once

#include <span>
#include <string_view>
#include <type_traits>

#include "records/app_events.h"
#include "records/events.h"
#include "records/run_events.h"
#include "records/updater_events.h"
#include "support/json/type_info.h"

namespace quenlow::records {

template <class... E>
struct EventList {
  template <class T>
  static constexpr bool kHolds = (std::is_same_v<T, E> || ...);
};

// The event records, by name.
using EventRecords =
    EventList<AuthRefreshFailedEvent, AuthRefreshedEvent, ArtifactOpenEvent, ArtifactsUpdatedEvent,
              BashOutputEvent, BudgetExceededEvent, ChatTitleUpdatedEvent, CommandOutputEvent,
              ContextCompactedEvent, ContextTruncatedEvent, ContextUsageEvent, DeepLinkNewUrlEvent,
              IndexProgress, InterruptedEvent, KnowledgeProgress, MaxTurnsEvent, MdEditorOpenEvent,
              PermissionRequestPayload, PtyExitEvent, PtyOutputEvent, QuestGoalEvent,
              QuestPlanEvent, RefsUpdatedEvent, ReflectionProgressEvent, StreamChunkPayload,
              SubAgentDoneEvent, SubAgentStartEvent, SubagentUpdateEvent, TodosUpdated,
              ToolCallEvent, ToolResultEvent, UpdaterProgressEvent>;

// A record that is sent as its event `kEvent`: one of EventRecords.
template <class E>
concept Event = EventRecords::kHolds<E>;

// One event: its name and its payload's form.
struct EventType {
  std::string_view name;
  const json::TypeInfo* payload;
};

// Every record of EventRecords, in its order.
std::span<const EventType> event_types();

}  // namespace quenlow::records
