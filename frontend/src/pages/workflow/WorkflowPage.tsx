// The workflow page (/workflow): the user's workflows on the account server, an editor of step
// nodes joined by arrows, saving, running and waiting for the end, deleting, and a blueprint
// generated from one sentence. Edits stay on the page until "保存".
import { useCallback, useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { useNavigate } from "react-router";
import { useNotice } from "../../composer/useNotice";
import { isObject } from "../../lib/json";
import { failureNotice } from "../../session/accountClient";
import { workflowApi } from "../../workflow/workflowApi";
import {
  newNode,
  paletteKind,
  readGraph,
  readWorkflows,
  withEdge,
  withoutNode,
  workflowBadge,
  type WorkflowEdge,
  type WorkflowNode,
  type WorkflowRecord,
} from "../../workflow/workflowGraph";
import { BranchQuestion, NodeEditor } from "./NodeEditor";
import { WorkflowCanvas } from "./WorkflowCanvas";
import "./workflowPage.css";

export const kWorkflowNoticeMs = 2600;
const kUnnamed = "未命名工作流";

interface Draft {
  id: string | null;
  name: string;
  description: string;
  nodes: WorkflowNode[];
  edges: WorkflowEdge[];
  status: string;
}

const kEmpty: Draft = { id: null, name: "", description: "", nodes: [], edges: [], status: "idle" };
const fresh = (): Draft => ({ ...kEmpty, name: kUnnamed });

const fromRecord = (record: WorkflowRecord): Draft => ({
  id: record.id,
  name: record.name,
  description: record.description,
  status: record.status,
  ...readGraph(record.nodesJson, record.edgesJson),
});

const answeredId = (answer: unknown): string | null => {
  const id = isObject(answer) ? answer.id : null;
  return typeof id === "string" || typeof id === "number" ? String(id) : null;
};

export function WorkflowPage() {
  const navigate = useNavigate();
  const [notice, notify] = useNotice(kWorkflowNoticeMs);
  const [workflows, setWorkflows] = useState<WorkflowRecord[]>([]);
  const [draft, setDraft] = useState<Draft>(kEmpty);
  const [editing, setEditing] = useState<WorkflowNode | null>(null);
  const [linkFrom, setLinkFrom] = useState<string | null>(null);
  const [branch, setBranch] = useState<{ from: string; to: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const [prompt, setPrompt] = useState("");
  // The current id as the latest answer must see it.
  const currentId = useRef<string | null>(null);
  const aiRow = useRef<HTMLDivElement>(null);
  currentId.current = draft.id;

  // Loads the list; `open` names a workflow to load from it, else the current one is reloaded.
  const loadList = useCallback(
    async (open?: string | null) => {
      try {
        const listed = readWorkflows(await workflowApi.list());
        if (listed === null) throw new Error("加载工作流失败");
        setWorkflows(listed);
        const wanted = open ?? currentId.current;
        const entry = listed.find((workflow) => workflow.id === wanted);
        if (entry) setDraft(fromRecord(entry));
      } catch {
        notify("加载工作流失败");
      }
    },
    [notify],
  );

  useEffect(() => {
    void loadList();
  }, [loadList]);

  const update = (change: Partial<Draft>) => setDraft((current) => ({ ...current, ...change }));

  const addNode = (type: string, point: { x: number; y: number }) => {
    const kind = paletteKind(type);
    if (!kind) return;
    setDraft((current) => ({
      ...current,
      nodes: [...current.nodes, newNode(kind, point, current.nodes, Date.now())],
    }));
  };

  const cardClick = (id: string) => {
    if (linkFrom === null) return;
    if (id === linkFrom) {
      setLinkFrom(null);
      return;
    }
    const source = draft.nodes.find((node) => node.id === linkFrom);
    if (source?.type === "condition") {
      setBranch({ from: linkFrom, to: id });
      return;
    }
    update({ edges: withEdge(draft.edges, { from: linkFrom, to: id }) });
    setLinkFrom(null);
  };

  const save = async () => {
    if (busy) return;
    setBusy(true);
    try {
      const answer = await workflowApi.save({
        ...(draft.id !== null ? { id: draft.id } : {}),
        name: draft.name.trim() === "" ? kUnnamed : draft.name,
        description: draft.description,
        nodes: draft.nodes,
        edges: draft.edges,
      });
      const id = answeredId(answer) ?? draft.id;
      currentId.current = id;
      update({ id });
      notify("工作流已保存");
      await loadList(id);
    } catch (error) {
      notify(failureNotice(error, "保存失败"));
    } finally {
      setBusy(false);
    }
  };

  const run = async () => {
    if (busy || draft.status === "running") return;
    if (draft.id === null) {
      notify("请先保存工作流");
      return;
    }
    setBusy(true);
    update({ status: "running" });
    try {
      await workflowApi.run(draft.id);
      update({ status: "completed" });
      notify("工作流运行完成");
      await loadList();
    } catch (error) {
      update({ status: "failed" });
      notify(failureNotice(error, "运行失败"));
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    if (draft.id === null) return;
    try {
      await workflowApi.remove(draft.id);
    } catch {
      return;
    }
    notify("已删除");
    currentId.current = null;
    setDraft(fresh());
    await loadList();
  };

  const generate = async () => {
    if (busy || prompt.trim() === "") return;
    setBusy(true);
    try {
      const id = answeredId(await workflowApi.generate(prompt.trim()));
      await loadList(id);
      setPrompt("");
      notify("AI 已生成工作流蓝图，可拖拽调整");
    } catch (error) {
      notify(failureNotice(error, "生成失败"));
    } finally {
      setBusy(false);
    }
  };

  const running = draft.status === "running";
  return (
    <div className="q-page q-workflow-page" data-page="workflow">
      <aside className="q-workflow-list" aria-label="工作流">
        <button
          type="button"
          className="q-button-primary q-workflow-new"
          onClick={() => {
            currentId.current = null;
            setDraft(fresh());
          }}
        >
          新建工作流
        </button>
        <ul className="q-workflow-entries" aria-label="工作流列表">
          {workflows.map((workflow) => {
            const badge = workflowBadge(workflow.status);
            return (
              <li key={workflow.id}>
                <button
                  type="button"
                  className="q-workflow-entry"
                  aria-current={workflow.id === draft.id || undefined}
                  onClick={() => setDraft(fromRecord(workflow))}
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
      <section className="q-workflow-main" aria-label="工作流编辑">
        <header className="q-workflow-header">
          <button
            type="button"
            className="q-button-secondary"
            title="返回对话"
            onClick={() => void navigate("/app")}
          >
            返回
          </button>
          <input
            className="q-workflow-name"
            value={draft.name}
            placeholder="工作流名称"
            onChange={(event) => update({ name: event.target.value })}
          />
          <input
            className="q-workflow-description"
            value={draft.description}
            placeholder="一句话说明这个工作流做什么"
            onChange={(event) => update({ description: event.target.value })}
          />
          <button type="button" className="q-button-secondary" disabled={busy} onClick={() => void save()}>
            保存
          </button>
          <button
            type="button"
            className="q-button-primary"
            disabled={busy || running}
            onClick={() => void run()}
          >
            {running ? "运行中…" : "运行"}
          </button>
          {draft.id !== null && (
            <button
              type="button"
              className="q-button-secondary q-workflow-delete"
              title="删除工作流"
              onClick={() => void remove()}
            >
              删除
            </button>
          )}
        </header>
        <WorkflowCanvas
          nodes={draft.nodes}
          edges={draft.edges}
          linkFrom={linkFrom}
          editing={editing !== null}
          overlay={aiRow}
          onAdd={addNode}
          onMove={(id, x, y) =>
            setDraft((current) => ({
              ...current,
              nodes: current.nodes.map((node) => (node.id === id ? { ...node, x, y } : node)),
            }))
          }
          onEdit={(id) => setEditing(draft.nodes.find((node) => node.id === id) ?? null)}
          onLink={(id) => setLinkFrom(linkFrom === id ? null : id)}
          onCardClick={cardClick}
          onCancelLink={() => setLinkFrom(null)}
        />
        <div ref={aiRow} className="q-workflow-ai">
          <input
            value={prompt}
            placeholder="直接说：每天早上分析昨天的数据，异常就通知我（AI 生成蓝图）"
            onChange={(event) => setPrompt(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter" && !event.nativeEvent.isComposing) void generate();
            }}
          />
          <button
            type="button"
            className="q-button-primary"
            disabled={busy || prompt.trim() === ""}
            onClick={() => void generate()}
          >
            {busy ? "生成中…" : "AI 生成"}
          </button>
        </div>
      </section>
      {editing && (
        <NodeEditor
          key={editing.id}
          node={editing}
          onClose={() => setEditing(null)}
          onDone={(node) => {
            update({ nodes: draft.nodes.map((current) => (current.id === node.id ? node : current)) });
            setEditing(null);
          }}
          onDelete={() => {
            update(withoutNode(draft.nodes, draft.edges, editing.id));
            setEditing(null);
          }}
        />
      )}
      {branch && (
        <BranchQuestion
          onChoose={(when) => {
            update({ edges: withEdge(draft.edges, { ...branch, when }) });
            setBranch(null);
            setLinkFrom(null);
          }}
          onCancel={() => {
            setBranch(null);
            setLinkFrom(null);
          }}
        />
      )}
      {notice !== null &&
        createPortal(
          <div className="q-workflow-notice" role="status">
            {notice}
          </div>,
          document.body,
        )}
    </div>
  );
}
