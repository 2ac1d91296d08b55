// "危险操作": the resets and the clearing of memory, each asked first (the confirmed actions are
// in `confirmedActions.ts`).
import type { PendingAction } from "./confirmedActions";

const kRows: readonly { title: string; desc: string; button: string; action: PendingAction }[] = [
  {
    title: "协作风格",
    desc: "清除当前协作风格配置，可通过个性化重新选择",
    button: "重置",
    action: "reset_soul",
  },
  {
    title: "工作手册",
    desc: "将工作手册恢复为初始模板，当前内容将被覆盖",
    button: "重置",
    action: "reset_agents",
  },
  {
    title: "清空记忆",
    desc: "删除用户画像、中期记忆和所有记忆日志文件，搜索索引将同步重建",
    button: "清空",
    action: "clear_memory",
  },
];

export function DangerZone({ onAction }: { onAction: (action: PendingAction) => void }) {
  return (
    <section className="q-aw-block">
      <div className="q-section-head q-aw-block-head">
        <h2>危险操作</h2>
      </div>
      <div className="q-aw-card is-danger">
        {kRows.map((row) => (
          <div key={row.action} className="q-line-row q-aw-row" data-row={`danger-${row.action}`}>
            <div className="q-aw-row-text">
              <div className="q-aw-row-title">{row.title}</div>
              <div className="q-aw-row-desc">{row.desc}</div>
            </div>
            <div className="q-aw-row-actions">
              <button
                type="button"
                className="q-text-button q-aw-button is-danger"
                onClick={() => onAction(row.action)}
              >
                {row.button}
              </button>
            </div>
          </div>
        ))}
      </div>
    </section>
  );
}
