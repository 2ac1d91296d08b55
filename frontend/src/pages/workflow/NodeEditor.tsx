// The node editor "编辑节点" over a copy of one node, and the branch question of an arrow that
// leaves a condition node.
import { useState } from "react";
import { configField, nodeBadge, type WorkflowNode } from "../../workflow/workflowGraph";
import { Badge } from "../../controls/Badge";
import { nodeTone } from "./workflowRules";
import { Modal } from "../../controls/Modal";
import { useDiscardGuard } from "../../controls/useDiscardGuard";

export interface NodeEditorProps {
  node: WorkflowNode;
  onDone: (node: WorkflowNode) => void;
  onDelete: () => void;
  onClose: () => void;
}

export function NodeEditor({ node, onDone, onDelete, onClose }: NodeEditorProps) {
  const [copy, setCopy] = useState(node);
  const field = configField(copy.type);
  // Escape asks first once the copy was changed; the close button and the backdrop drop it.
  const guard = useDiscardGuard(copy.label !== node.label || copy.config !== node.config, onClose);
  return (
    <Modal
      label="编辑节点"
      title={
        <>
          编辑节点 <Badge tone={nodeTone(copy.type)}>{nodeBadge(copy.type)}</Badge>
        </>
      }
      className="q-workflow-editor"
      onClose={onClose}
      onEscape={guard.onEscape}
      portal
    >
      <div className="q-modal-body">
        <label className="q-form-row q-workflow-field">
          <span>名称</span>
          <input
            value={copy.label}
            placeholder="这个步骤叫什么"
            onChange={(event) => setCopy({ ...copy, label: event.target.value })}
          />
        </label>
        <label className="q-form-row q-workflow-field">
          <span>{field.label}</span>
          <textarea
            rows={3}
            value={copy.config}
            placeholder={field.placeholder}
            onChange={(event) => setCopy({ ...copy, config: event.target.value })}
          />
        </label>
      </div>
      <footer className="q-modal-foot">
        <button type="button" className="q-button-secondary q-workflow-delete-node" onClick={onDelete}>
          删除节点
        </button>
        <button type="button" className="q-button-primary" onClick={() => onDone(copy)}>
          完成
        </button>
      </footer>
      {guard.question}
    </Modal>
  );
}

export function BranchQuestion({
  onChoose,
  onCancel,
}: {
  onChoose: (when: "yes" | "no") => void;
  onCancel: () => void;
}) {
  return (
    <Modal
      label="条件节点连线"
      title="条件节点连线"
      subtitle="满足条件时走哪个分支？"
      className="q-workflow-branch-question"
      onBackdrop={onCancel}
      portal
    >
      <footer className="q-modal-foot">
        <button type="button" className="q-button-secondary" onClick={() => onChoose("no")}>
          否分支
        </button>
        <button type="button" className="q-button-primary" onClick={() => onChoose("yes")}>
          是分支
        </button>
      </footer>
    </Modal>
  );
}
