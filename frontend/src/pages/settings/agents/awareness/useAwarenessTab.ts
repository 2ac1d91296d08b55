// The agent's "意识" tab's state and calls: the memory switches, the reflection and index runs,
// the style, the backups, and the resets waiting for their confirmation. Every action is one
// back-end command; a failure becomes a notice.
import { useEffect, useRef, useState } from "react";
import { api } from "../../../../api/commands";
import type { Agent } from "../../../../api/contract.gen";
import { openFileDialog } from "../../../../api/dialogs";
import { errorText } from "../../../../api/errorText";
import type { EditorTarget } from "./AwarenessInfo";
import { kConfirmedActions, type PendingAction } from "./confirmedActions";
import { currentWorkspace, useAwarenessData } from "./useAwarenessData";

export const kReflectionRefreshMs = 3000;

// The one path a single-choice dialog answered; none when cancelled or given several.
const onePath = (answer: string | string[] | null) =>
  typeof answer === "string" && answer !== "" ? answer : null;

export function useAwarenessTab(
  agent: Agent,
  reloadAgents: () => Promise<void>,
  showNotice: (text: string) => void,
) {
  const { data, reload, patch } = useAwarenessData(agent.id);
  const [reflecting, setReflecting] = useState(false);
  const [rebuilding, setRebuilding] = useState(false);
  const [styleOpen, setStyleOpen] = useState(false);
  const [pending, setPending] = useState<PendingAction | null>(null);
  const [pendingZip, setPendingZip] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  const workspace = currentWorkspace();

  // Runs `command`; its failure becomes a notice with `prefix`.
  const run = async (command: () => Promise<unknown>, prefix: string): Promise<boolean> => {
    try {
      await command();
      return true;
    } catch (error) {
      showNotice(`${prefix}${errorText(error)}`);
      return false;
    }
  };

  const toggle = (fields: { memoryEnabled: boolean } | { autoReflect: boolean }) =>
    void run(async () => {
      await api.agents.update({ id: agent.id, ...fields });
      await reloadAgents();
    }, "保存失败：");

  const openInEditor = ({ path, title, saveKind }: EditorTarget) => {
    const ws = currentWorkspace();
    api.mdEditor
      .open({ path, title, saveKind, agentId: agent.id, workspace: ws === "" ? undefined : ws })
      .catch((error: unknown) => showNotice(`打开失败：${errorText(error)}`));
  };

  const forceReflect = async () => {
    const ws = currentWorkspace();
    if (ws === "") {
      showNotice("请先绑定工作目录");
      return;
    }
    setReflecting(true);
    try {
      await api.reflection.force({ agentId: agent.id, workspace: ws });
    } catch (error) {
      setReflecting(false);
      showNotice(`反思触发失败：${errorText(error)}`);
      return;
    }
    showNotice("已派遣反思模型，完成后时间线自动更新");
    timer.current = setTimeout(() => {
      timer.current = null;
      api.reflection
        .list({ agentId: agent.id, workspace: ws })
        .then((reflections) => patch({ reflections }))
        // A failed read keeps the timeline as it was; the next visit reads it again.
        .catch(() => {})
        .finally(() => setReflecting(false));
    }, kReflectionRefreshMs);
  };

  const choosePreset = (presetId: string) =>
    void run(async () => {
      await api.agents.update({ id: agent.id, stylePreset: presetId, stylePrompt: "" });
      await reloadAgents();
      setStyleOpen(false);
      showNotice("协作风格已保存");
    }, "保存失败：");

  const rebuildIndex = async () => {
    setRebuilding(true);
    try {
      const count = await api.agents.rebuildAwarenessIndex({ agentId: agent.id });
      patch({ index: { status: "ready", file_count: count } });
      showNotice(`搜索索引已重建，共 ${count} 个文件`);
    } catch (error) {
      showNotice(`重建失败：${errorText(error)}`);
    } finally {
      setRebuilding(false);
    }
  };

  const exportBackup = () =>
    void run(async () => {
      const folder = onePath(
        await openFileDialog({ directory: true, multiple: false, title: "选择备份保存位置" }),
      );
      if (folder === null) return;
      const path = await api.agents.exportAwareness({ agentId: agent.id, targetDir: folder });
      showNotice(`已导出到 ${path}`);
    }, "导出失败：");

  const chooseBackup = () =>
    void run(async () => {
      const zip = onePath(
        await openFileDialog({
          directory: false,
          multiple: false,
          title: "选择意识备份（zip）",
          filters: [{ name: "ZIP", extensions: ["zip"] }],
        }),
      );
      if (zip === null) return;
      setPendingZip(zip);
      setPending("import");
    }, "导入失败：");

  const cancelPending = () => {
    setPending(null);
    setPendingZip(null);
  };

  const confirmPending = async () => {
    const action = pending;
    const zip = pendingZip;
    setPending(null);
    setPendingZip(null);
    if (action === null) return;
    const done = await run(async () => {
      const answer = await kConfirmedActions[action].run(agent.id, zip ?? "");
      const notice = kConfirmedActions[action].notice(answer);
      if (notice !== null) showNotice(notice);
    }, "操作失败：");
    if (done) await reload();
  };

  return {
    data,
    workspace,
    reflecting,
    rebuilding,
    styleOpen,
    setStyleOpen,
    pending,
    setPending,
    toggle,
    openInEditor,
    openFolder: () => void run(() => api.agents.openAwarenessDir({ agentId: agent.id }), ""),
    forceReflect,
    choosePreset,
    rebuildIndex,
    exportBackup,
    chooseBackup,
    cancelPending,
    confirmPending,
  };
}

export type AwarenessTabState = ReturnType<typeof useAwarenessTab>;
