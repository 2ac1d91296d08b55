// The workflow page's state and calls: the list on the account server, the draft being edited,
// the node editor, the arrow being drawn and its branch question, save, run, delete and the AI
// blueprint, each with its notice. Edits stay on the page until "保存".
import { useCallback, useEffect, useRef, useState } from "react";
import { useNotice } from "../../controls/useNotice";
import { failureNotice } from "../../session/accountClient";
import { workflowApi } from "../../workflow/workflowApi";
import {
  newNode,
  paletteKind,
  readWorkflows,
  withEdge,
  withoutNode,
  type WorkflowNode,
  type WorkflowRecord,
} from "../../workflow/workflowGraph";
import {
  answeredId,
  cardClickOf,
  draftOf,
  freshDraft,
  kEmptyDraft,
  movedNode,
  replacedNode,
  savePayload,
  type Draft,
} from "./workflowRules";

export const kWorkflowNoticeMs = 2600;

export interface WorkflowEditor {
  notice: string | null;
  workflows: WorkflowRecord[];
  draft: Draft;
  editing: WorkflowNode | null;
  linkFrom: string | null;
  branch: { from: string; to: string } | null;
  busy: boolean;
  running: boolean;
  prompt: string;
  setPrompt: (prompt: string) => void;
  open: (record: WorkflowRecord) => void;
  startNew: () => void;
  update: (change: Partial<Draft>) => void;
  addNode: (type: string, point: { x: number; y: number }) => void;
  moveNode: (id: string, x: number, y: number) => void;
  editNode: (id: string) => void;
  closeEditor: () => void;
  finishEdit: (node: WorkflowNode) => void;
  deleteEdited: () => void;
  toggleLink: (id: string) => void;
  cancelLink: () => void;
  cardClick: (id: string) => void;
  chooseBranch: (when: "yes" | "no") => void;
  cancelBranch: () => void;
  save: () => Promise<void>;
  run: () => Promise<void>;
  remove: () => Promise<void>;
  generate: () => Promise<void>;
}

// The list and the draft; `loadList(open)` loads the list and the workflow `open` names from it,
// else reloads the current one.
function useWorkflowList(notify: (text: string) => void) {
  const [workflows, setWorkflows] = useState<WorkflowRecord[]>([]);
  const [draft, setDraft] = useState<Draft>(kEmptyDraft);
  // The current id as the latest answer must see it.
  const currentId = useRef<string | null>(null);
  currentId.current = draft.id;

  const loadList = useCallback(
    async (open?: string | null) => {
      try {
        const listed = readWorkflows(await workflowApi.list());
        if (listed === null) throw new Error("加载工作流失败");
        setWorkflows(listed);
        const wanted = open ?? currentId.current;
        const entry = listed.find((workflow) => workflow.id === wanted);
        if (entry) setDraft(draftOf(entry));
      } catch {
        notify("加载工作流失败");
      }
    },
    [notify],
  );

  useEffect(() => {
    void loadList();
  }, [loadList]);

  const openDraft = (next: Draft) => {
    currentId.current = next.id;
    setDraft(next);
  };
  return { workflows, draft, setDraft, openDraft, currentId, loadList };
}

export function useWorkflowEditor(): WorkflowEditor {
  const [notice, notify] = useNotice(kWorkflowNoticeMs);
  const { workflows, draft, setDraft, openDraft, currentId, loadList } = useWorkflowList(notify);
  const [editing, setEditing] = useState<WorkflowNode | null>(null);
  const [linkFrom, setLinkFrom] = useState<string | null>(null);
  const [branch, setBranch] = useState<{ from: string; to: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const [prompt, setPrompt] = useState("");
  const running = draft.status === "running";

  const update = (change: Partial<Draft>) => setDraft((current) => ({ ...current, ...change }));

  // Runs one call of the service with the page busy meanwhile.
  const busyWith = async (call: () => Promise<void>) => {
    setBusy(true);
    try {
      await call();
    } finally {
      setBusy(false);
    }
  };

  const save = async () => {
    if (busy) return;
    await busyWith(async () => {
      try {
        const id = answeredId(await workflowApi.save(savePayload(draft))) ?? draft.id;
        currentId.current = id;
        update({ id });
        notify("工作流已保存");
        await loadList(id);
      } catch (error) {
        notify(failureNotice(error, "保存失败"));
      }
    });
  };

  const run = async () => {
    if (busy || running) return;
    if (draft.id === null) {
      notify("请先保存工作流");
      return;
    }
    const id = draft.id;
    await busyWith(async () => {
      update({ status: "running" });
      try {
        await workflowApi.run(id);
        update({ status: "completed" });
        notify("工作流运行完成");
        await loadList();
      } catch (error) {
        update({ status: "failed" });
        notify(failureNotice(error, "运行失败"));
      }
    });
  };

  const remove = async () => {
    if (draft.id === null) return;
    try {
      await workflowApi.remove(draft.id);
    } catch {
      // The service's refusal leaves the workflow listed, which is what the page shows.
      return;
    }
    notify("已删除");
    openDraft(freshDraft());
    await loadList();
  };

  const generate = async () => {
    if (busy || prompt.trim() === "") return;
    await busyWith(async () => {
      try {
        await loadList(answeredId(await workflowApi.generate(prompt.trim())));
        setPrompt("");
        notify("AI 已生成工作流蓝图，可拖拽调整");
      } catch (error) {
        notify(failureNotice(error, "生成失败"));
      }
    });
  };

  const cardClick = (id: string) => {
    const click = cardClickOf(draft, linkFrom, id);
    if (click.kind === "branch") setBranch({ from: click.from, to: click.to });
    if (click.kind === "link") update({ edges: click.edges });
    if (click.kind === "cancel" || click.kind === "link") setLinkFrom(null);
  };

  const endBranch = () => {
    setBranch(null);
    setLinkFrom(null);
  };

  return {
    notice,
    workflows,
    draft,
    editing,
    linkFrom,
    branch,
    busy,
    running,
    prompt,
    setPrompt,
    open: (record) => setDraft(draftOf(record)),
    startNew: () => openDraft(freshDraft()),
    update,
    addNode: (type, point) => {
      const kind = paletteKind(type);
      if (!kind) return;
      setDraft((current) => ({
        ...current,
        nodes: [...current.nodes, newNode(kind, point, current.nodes, Date.now())],
      }));
    },
    moveNode: (id, x, y) =>
      setDraft((current) => ({ ...current, nodes: movedNode(current.nodes, id, x, y) })),
    editNode: (id) => setEditing(draft.nodes.find((node) => node.id === id) ?? null),
    closeEditor: () => setEditing(null),
    finishEdit: (node) => {
      update({ nodes: replacedNode(draft.nodes, node) });
      setEditing(null);
    },
    deleteEdited: () => {
      if (editing) update(withoutNode(draft.nodes, draft.edges, editing.id));
      setEditing(null);
    },
    toggleLink: (id) => setLinkFrom(linkFrom === id ? null : id),
    cancelLink: () => setLinkFrom(null),
    cardClick,
    chooseBranch: (when) => {
      if (branch) update({ edges: withEdge(draft.edges, { ...branch, when }) });
      endBranch();
    },
    cancelBranch: endBranch,
    save,
    run,
    remove,
    generate,
  };
}
