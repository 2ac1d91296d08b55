// The workflow page (/workflow): the user's workflows on the account server, an editor of step
// nodes joined by arrows, saving, running and waiting for the end, deleting, and a blueprint
// generated from one sentence. The state and calls are `useWorkflowEditor`'s.
import { useRef } from "react";
import { useNavigate } from "react-router";
import { TopNotice } from "../../controls/NoticePill";
import { BranchQuestion, NodeEditor } from "./NodeEditor";
import { useWorkflowEditor, type WorkflowEditor } from "./useWorkflowEditor";
import { WorkflowCanvas } from "./WorkflowCanvas";
import { WorkflowHeader } from "./WorkflowHeader";
import { WorkflowList } from "./WorkflowList";
import "./workflowPage.css";

function BlueprintRow({
  editor,
  row,
}: {
  editor: WorkflowEditor;
  row: React.RefObject<HTMLDivElement | null>;
}) {
  const { busy, prompt } = editor;
  return (
    <div ref={row} className="q-workflow-ai">
      <input
        className="q-input"
        value={prompt}
        placeholder="直接说：每天早上分析昨天的数据，异常就通知我（AI 生成蓝图）"
        onChange={(event) => editor.setPrompt(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter" && !event.nativeEvent.isComposing) void editor.generate();
        }}
      />
      <button
        type="button"
        className="q-button-primary"
        disabled={busy || prompt.trim() === ""}
        onClick={() => void editor.generate()}
      >
        {busy ? "生成中…" : "AI 生成"}
      </button>
    </div>
  );
}

export function WorkflowPage() {
  const navigate = useNavigate();
  const editor = useWorkflowEditor();
  const aiRow = useRef<HTMLDivElement>(null);
  const { editing } = editor;
  return (
    <div className="q-page q-workflow-page" data-page="workflow">
      <WorkflowList editor={editor} />
      <section className="q-workflow-main" aria-label="工作流编辑">
        <WorkflowHeader editor={editor} onBack={() => void navigate("/app")} />
        <WorkflowCanvas editor={editor} overlay={aiRow} />
        <BlueprintRow editor={editor} row={aiRow} />
      </section>
      {editing && (
        <NodeEditor
          key={editing.id}
          node={editing}
          onClose={editor.closeEditor}
          onDone={editor.finishEdit}
          onDelete={editor.deleteEdited}
        />
      )}
      {editor.branch && <BranchQuestion onChoose={editor.chooseBranch} onCancel={editor.cancelBranch} />}
      <TopNotice text={editor.notice} className="q-workflow-notice" />
    </div>
  );
}
