// The "知识" tab: starts a knowledge generation for the bound folder, shows its progress, and
// shows the result as the project wiki and the list of knowledge cards. The back end does the
// work; the tab starts it, listens to its progress and loads again when a run ends.
import { FileIcon, RefreshIcon, SparkIcon } from "../../../controls/icons";
import type { KnowledgeSub } from "./panelState";
import type { Tab } from "../../../controls/TabRow";
import { SubTabs } from "./SubTabs";
import { useKnowledge } from "./useKnowledge";
import type { BoundWorkspace } from "./workspace";

const kSubTabs: readonly Tab<KnowledgeSub>[] = [
  { key: "wiki", label: "Wiki" },
  { key: "cards", label: "知识卡片" },
];

export interface KnowledgeTabProps {
  workspace: BoundWorkspace;
  sub: KnowledgeSub;
  setSub: (key: KnowledgeSub) => void;
}

export function KnowledgeTab({ workspace, sub, setSub }: KnowledgeTabProps) {
  const { view, busy, message, generate } = useKnowledge(workspace);

  const disabled = !workspace.bound || busy;
  return (
    <div className="q-tp-knowledge">
      <SubTabs tabs={kSubTabs} value={sub} onChange={setSub} />
      {sub === "wiki" ? (
        <>
          <div className="q-tp-toolbar">
            <FileIcon size={14} />
            <span className="q-ellipsis q-tp-toolbar-path">
              {view.wiki !== null ? "已生成" : "最近更新：尚未生成"}
            </span>
            <button
              type="button"
              className="q-tp-action"
              disabled={disabled}
              title={workspace.bound ? "建索引 → 知识卡片 → 生成 Wiki（极致性能模型）" : "请先绑定工作区"}
              onClick={() => void generate()}
            >
              <SparkIcon size={12} />
              {busy ? "生成中…" : "生成"}
            </button>
            <button
              type="button"
              className="q-tp-action"
              disabled={disabled}
              title="重新生成（增量：只处理变化的文件）"
              onClick={() => void generate()}
            >
              <RefreshIcon size={12} />
              更新
            </button>
          </div>
          {(busy || message !== "") && (
            <p className="q-tp-progress" role="status">
              {message}
            </p>
          )}
          {view.wiki !== null ? (
            <pre className="q-tp-wiki">{view.wiki}</pre>
          ) : (
            <div className="q-tp-placeholder">
              <h3>项目 Wiki</h3>
              <p>
                点击右上角 <strong>生成</strong>{" "}
                开始构建知识库：先建立知识索引与知识卡片，再基于卡片生成人类易读的 Wiki。
              </p>
            </div>
          )}
        </>
      ) : view.cards.length === 0 ? (
        <div className="q-tp-placeholder">
          <button type="button" className="q-tp-action" onClick={() => setSub("wiki")}>
            前往 Wiki 生成
          </button>
        </div>
      ) : (
        <ul className="q-plain-list q-tp-cards">
          {view.cards.map((card) => (
            <li key={card.id} className="q-tp-card">
              <strong>{card.title}</strong>
              <span className="q-tp-card-meta">
                {card.module ?? ""} · {card.category ?? ""}
              </span>
              <p>{card.summary ?? ""}</p>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
