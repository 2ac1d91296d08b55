// The agent's "意识" tab: the memory switches, the evolution block, the awareness files and the
// destructive resets; the state and calls are `useAwarenessTab`'s, files open in the editor window.
import type { Agent } from "../../../../api/contract.gen";
import { ConfirmDialog } from "../../../../controls/ConfirmDialog";
import { ToggleSwitch } from "../../../../controls/ToggleSwitch";
import { SettingRow } from "../../../../controls/SettingRow";
import { AwarenessInfo } from "./AwarenessInfo";
import { kConfirmedActions } from "./confirmedActions";
import { DangerZone } from "./DangerZone";
import { EvolutionBlock } from "./EvolutionBlock";
import { StyleDialog } from "./StyleDialog";
import { useAwarenessTab } from "./useAwarenessTab";

export { kReflectionRefreshMs } from "./useAwarenessTab";

export interface AwarenessTabProps {
  agent: Agent;
  reloadAgents: () => Promise<void>;
  showNotice: (text: string) => void;
}

export function AwarenessTab({ agent, reloadAgents, showNotice }: AwarenessTabProps) {
  const tab = useAwarenessTab(agent, reloadAgents, showNotice);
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
              onChange={(on) => tab.toggle({ memoryEnabled: on })}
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
                onChange={(on) => tab.toggle({ autoReflect: on })}
              />
            }
          />
        )}
      </div>
      {agent.memory_enabled && (
        <>
          <EvolutionBlock
            activity={tab.data.activity}
            reflections={tab.data.reflections}
            reflecting={tab.reflecting}
            onReflect={() => void tab.forceReflect()}
          />
          <AwarenessInfo
            agent={agent}
            data={tab.data}
            workspace={tab.workspace}
            rebuilding={tab.rebuilding}
            onOpenFolder={tab.openFolder}
            onOpenEditor={tab.openInEditor}
            onStyleDialog={() => tab.setStyleOpen(true)}
            onRebuild={() => void tab.rebuildIndex()}
            onExport={tab.exportBackup}
            onImport={tab.chooseBackup}
          />
        </>
      )}
      <DangerZone onAction={tab.setPending} />
      {tab.styleOpen && (
        <StyleDialog
          agent={agent}
          onPreset={tab.choosePreset}
          onCustom={() => {
            tab.setStyleOpen(false);
            tab.openInEditor({
              path: "soul.md",
              title: `${agent.name} · 协作风格（自定义）`,
              saveKind: "awareness",
            });
          }}
          onClose={() => tab.setStyleOpen(false)}
        />
      )}
      <ConfirmDialog
        open={tab.pending !== null}
        danger
        title={tab.pending ? kConfirmedActions[tab.pending].title : ""}
        description={tab.pending ? kConfirmedActions[tab.pending].description : undefined}
        onConfirm={() => void tab.confirmPending()}
        onCancel={tab.cancelPending}
      />
    </div>
  );
}
