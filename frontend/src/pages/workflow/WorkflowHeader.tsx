// The editor's header: back to the chat, the name and description, save, run and delete.
import type { WorkflowEditor } from "./useWorkflowEditor";

export function WorkflowHeader({ editor, onBack }: { editor: WorkflowEditor; onBack: () => void }) {
  const { draft, busy, running } = editor;
  return (
    <header className="q-workflow-header">
      <button type="button" className="q-button-secondary" title="返回对话" onClick={onBack}>
        返回
      </button>
      <input
        className="q-input q-workflow-name"
        value={draft.name}
        placeholder="工作流名称"
        onChange={(event) => editor.update({ name: event.target.value })}
      />
      <input
        className="q-input q-workflow-description"
        value={draft.description}
        placeholder="一句话说明这个工作流做什么"
        onChange={(event) => editor.update({ description: event.target.value })}
      />
      <button type="button" className="q-button-secondary" disabled={busy} onClick={() => void editor.save()}>
        保存
      </button>
      <button
        type="button"
        className="q-button-primary"
        disabled={busy || running}
        onClick={() => void editor.run()}
      >
        {running ? "运行中…" : "运行"}
      </button>
      {draft.id !== null && (
        <button
          type="button"
          className="q-button-secondary q-workflow-delete"
          title="删除工作流"
          onClick={() => void editor.remove()}
        >
          删除
        </button>
      )}
    </header>
  );
}
