// The files the agent delivered in this chat, listed under the conversation.
import type { ArtifactItem } from "../../api/contract.gen";
import { DeliverableCard } from "../../chat/view/status/DeliverableCard";
import { PackageIcon } from "../../controls/icons";

export type Deliverable = ArtifactItem;

// The deliverable artifacts in store order, then the canvas file when no deliverable has its path.
export function deliverablesOf(artifacts: readonly ArtifactItem[], canvasFile: string | null): Deliverable[] {
  const list: Deliverable[] = artifacts.filter((a) => a.kind === "deliverable").map((a) => ({ ...a }));
  if (canvasFile && !list.some((d) => (d.abs_path || d.path) === canvasFile)) {
    list.push({ id: "legacy-canvas", path: canvasFile, abs_path: canvasFile, kind: "file", tool_name: null });
  }
  return list;
}

export function DeliverablesStrip({ deliverables }: { deliverables: Deliverable[] }) {
  return (
    <div className="q-deliverables">
      <div className="q-deliverables-label">
        <PackageIcon size={13} />
        交付内容
      </div>
      <div className="q-deliverables-list">
        {deliverables.map((d) => (
          <DeliverableCard key={d.id} artifact={d} />
        ))}
      </div>
    </div>
  );
}
