// The workflow page's list: "新建工作流" and one entry per workflow with its status badge.
import { workflowBadge } from "../../workflow/workflowGraph";
import type { WorkflowEditor } from "./useWorkflowEditor";

export function WorkflowList({ editor }: { editor: WorkflowEditor }) {
  return (
    <aside className="q-workflow-list" aria-label="工作流">
      <button type="button" className="q-button-primary q-workflow-new" onClick={editor.startNew}>
        新建工作流
      </button>
      <ul className="q-workflow-entries" aria-label="工作流列表">
        {editor.workflows.map((workflow) => {
          const badge = workflowBadge(workflow.status);
          return (
            <li key={workflow.id}>
              <button
                type="button"
                className="q-workflow-entry"
                aria-current={workflow.id === editor.draft.id || undefined}
                onClick={() => editor.open(workflow)}
              >
                <span className="q-workflow-entry-head">
                  <span className="q-workflow-entry-name">{workflow.name}</span>
                  <span className="q-workflow-status" data-tone={badge.tone}>
                    {badge.label}
                  </span>
                </span>
                <span className="q-workflow-entry-description">{workflow.description || "暂无说明"}</span>
              </button>
            </li>
          );
        })}
      </ul>
    </aside>
  );
}
