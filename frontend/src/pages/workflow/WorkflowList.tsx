// The workflow page's list: "新建工作流" and one entry per workflow with its status badge.
import { Badge } from "../../controls/Badge";
import { workflowBadge } from "../../workflow/workflowGraph";
import { statusTone } from "./workflowRules";
import type { WorkflowEditor } from "./useWorkflowEditor";

export function WorkflowList({ editor }: { editor: WorkflowEditor }) {
  return (
    <aside className="q-side-column q-workflow-list" aria-label="工作流">
      <button type="button" className="q-button-primary" onClick={editor.startNew}>
        新建工作流
      </button>
      <ul className="q-plain-list" aria-label="工作流列表">
        {editor.workflows.map((workflow) => {
          const badge = workflowBadge(workflow.status);
          return (
            <li key={workflow.id}>
              <button
                type="button"
                className="q-list-row"
                aria-current={workflow.id === editor.draft.id || undefined}
                onClick={() => editor.open(workflow)}
              >
                <span className="q-list-row-head">
                  <span className="q-list-row-name q-ellipsis">{workflow.name}</span>
                  <Badge tone={statusTone(badge.tone)} busy={badge.tone === "running"}>
                    {badge.label}
                  </Badge>
                </span>
                <span className="q-workflow-entry-description q-ellipsis">
                  {workflow.description || "暂无说明"}
                </span>
              </button>
            </li>
          );
        })}
      </ul>
    </aside>
  );
}
