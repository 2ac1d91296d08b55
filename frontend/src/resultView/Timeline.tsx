// Events in the order the document gives them.
import type { TimelineEvent } from "./resultDocument";

export function Timeline({ events }: { events: readonly TimelineEvent[] }) {
  return (
    <ol className="q-plain-list q-result-timeline">
      {events.map((event, i) => (
        <li key={i}>
          <span className="q-result-timeline-dot" />
          <span className="q-result-timeline-time">{event.time}</span>
          <span className="q-result-timeline-label">{event.label}</span>
        </li>
      ))}
    </ol>
  );
}
