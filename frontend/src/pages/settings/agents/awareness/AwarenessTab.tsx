// The agent's "意识" tab: the memory switches, the evolution block, the awareness files and the
// destructive resets. Every action is one back-end command; files open in the editor window.
import { useEffect, useRef, useState } from "react";
import { api } from "../../../../api/commands";
import type { Agent } from "../../../../api/contract.gen";
import { openFileDialog } from "../../../../api/dialogs";
import { errorText } from "../../../../api/errorText";
import { ConfirmDialog } from "../../../../controls/ConfirmDialog";
import { ToggleSwitch } from "../../../../controls/ToggleSwitch";
import { SettingRow } from "../../../../controls/SettingRow";
import { AwarenessInfo, type EditorTarget } from "./AwarenessInfo";
import { DangerZone, kConfirmedActions, type PendingAction } from "./DangerZone";
import { EvolutionBlock } from "./EvolutionBlock";
import { StyleDialog } from "./StyleDialog";
import { currentWorkspace, useAwarenessData } from "./useAwarenessData";

export const kReflectionRefreshMs = 3000;

export interface AwarenessTabProps {
  agent: Agent;
  reloadAgents: () => Promise<void>;
  showNotice: (text: string) => void;
}

// The one path a single-choice dialog answered; none when cancelled or given several.
const onePath = (answer: string | string[] | null) =>
  typeof answer === "string" && answer !== "" ? answer : null;

export function AwarenessTab({ agent, reloadAgents, showNotice }: AwarenessTabProps) {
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

  return (
    <div className="q-aw">
      <div className="q-aw-card">
        <SettingRow
          label="意识模式"
          desc="启用后智能体将按照你定制的风格工作，并拥有跨会话记忆与技能进化能力"
          last={!agent.memory_enabled}
          control={
            <ToggleSwitch
              label="意识模式开关"
              checked={agent.memory_enabled}
              onChange={(on) => toggle({ memoryEnabled: on })}
            />
          }
        />
        {agent.memory_enabled && (
          <SettingRow
            label="自动记忆"
            desc="启用后自动维护用户画像与长短期记忆，并定期触发记忆反思"
            last
            control={
              <ToggleSwitch
                label="自动记忆开关"
                checked={agent.auto_reflect}
                onChange={(on) => toggle({ autoReflect: on })}
              />
            }
          />
        )}
      </div>
      {agent.memory_enabled && (
        <>
          <EvolutionBlock
            activity={data.activity}
            reflections={data.reflections}
            reflecting={reflecting}
            onReflect={() => void forceReflect()}
          />
          <AwarenessInfo
            agent={agent}
            data={data}
            workspace={workspace}
            rebuilding={rebuilding}
            onOpenFolder={() => void run(() => api.agents.openAwarenessDir({ agentId: agent.id }), "")}
            onOpenEditor={openInEditor}
            onStyleDialog={() => setStyleOpen(true)}
            onRebuild={() => void rebuildIndex()}
            onExport={exportBackup}
            onImport={chooseBackup}
          />
        </>
      )}
      <DangerZone onAction={setPending} />
      {styleOpen && (
        <StyleDialog
          agent={agent}
          onPreset={choosePreset}
          onCustom={() => {
            setStyleOpen(false);
            openInEditor({
              path: "soul.md",
              title: `${agent.name} · 协作风格（自定义）`,
              saveKind: "awareness",
            });
          }}
          onClose={() => setStyleOpen(false)}
        />
      )}
      <ConfirmDialog
        open={pending !== null}
        danger
        title={pending ? kConfirmedActions[pending].title : ""}
        description={pending ? kConfirmedActions[pending].description : undefined}
        onConfirm={() => void confirmPending()}
        onCancel={cancelPending}
      />
    </div>
  );
}
