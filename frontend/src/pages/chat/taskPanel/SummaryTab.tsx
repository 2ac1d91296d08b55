// The "概要" tab: the progress of the open chat's to-dos and sub-agents, its produced files and
// its references, all read from the chat store.
import type { ComponentType } from "react";
import { chatStore } from "../../../chat/chatStore";
import { FileIcon, type IconProps, PdfFileIcon, SheetFileIcon } from "../../../controls/icons";
import {
  artifactIconKind,
  baseName,
  progressColour,
  progressItems,
  referenceLabel,
  type ArtifactIconKind,
} from "./summary";

const kArtifactIcons: Readonly<Record<ArtifactIconKind, ComponentType<IconProps>>> = {
  pdf: PdfFileIcon,
  sheet: SheetFileIcon,
  document: FileIcon,
};

export function Dot({ colour, size }: { colour: string; size: number }) {
  return (
    <span className="q-tp-dot" style={{ width: size, height: size, background: colour }} aria-hidden="true" />
  );
}

function Progress() {
  const todos = chatStore.use((s) => s.todos);
  const subagents = chatStore.use((s) => s.subagents);
  const items = progressItems(todos, subagents);
  if (items.length === 0) return <p className="q-tp-empty">暂无进展记录。</p>;
  return (
    <ul className="q-plain-list q-tp-list">
      {items.map((item, index) => (
        <li key={index} className="q-tp-progress-item" data-state={item.state}>
          <Dot colour={progressColour(item.state)} size={7} />
          <span>{item.text}</span>
        </li>
      ))}
    </ul>
  );
}

function Products({ onShowFiles }: { onShowFiles: () => void }) {
  const artifacts = chatStore.use((s) => s.artifacts);
  return (
    <>
      <p className="q-tp-caption">变更文件 {artifacts.length}</p>
      {artifacts.length === 0 ? (
        <p className="q-tp-empty">暂无产物。</p>
      ) : (
        <ul className="q-plain-list q-tp-list">
          {artifacts.map((artifact) => {
            const Icon = kArtifactIcons[artifactIconKind(artifact.path)];
            const name = baseName(artifact.path);
            return (
              <li key={artifact.id}>
                <button type="button" className="q-tp-file" title={`打开文件：${name}`} onClick={onShowFiles}>
                  <Icon size={13} />
                  <span className="q-ellipsis q-tp-tree-name">{name}</span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </>
  );
}

function References() {
  const refs = chatStore.use((s) => s.agentRefs);
  if (refs.length === 0) return <p className="q-tp-empty">暂无引用。</p>;
  return (
    <ul className="q-plain-list q-tp-list">
      {refs.map((ref) => (
        <li key={`${ref.kind}:${ref.name}`}>{referenceLabel(ref)}</li>
      ))}
    </ul>
  );
}

export function SummaryTab({ onShowFiles }: { onShowFiles: () => void }) {
  return (
    <div className="q-tp-summary">
      <section className="q-tp-section" aria-label="任务进度">
        <h3 className="q-tp-section-title">任务进度</h3>
        <Progress />
      </section>
      <section className="q-tp-section" aria-label="产物">
        <h3 className="q-tp-section-title">
          产物
          <button type="button" className="q-tp-link" onClick={onShowFiles}>
            查看所有改动
          </button>
        </h3>
        <Products onShowFiles={onShowFiles} />
      </section>
      <section className="q-tp-section" aria-label="引用">
        <h3 className="q-tp-section-title">引用</h3>
        <References />
      </section>
    </div>
  );
}
