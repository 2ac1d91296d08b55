// "进化动态": the forced reflection, the trend chart, today's counts and the reflection timeline
// with each entry's detail.
import { useState } from "react";
import type { AwarenessActivity, ReflectionLogEntry } from "../../../../api/contract.gen";
import { RefreshIcon, BrainIcon } from "../../../../controls/icons";
import { ModalBox } from "../../../../controls/ModalBox";
import { activityLine } from "./awarenessText";
import { TrendChart } from "./TrendChart";
import type { TrendRange } from "./trend";

export interface EvolutionBlockProps {
  activity: AwarenessActivity | null;
  reflections: readonly ReflectionLogEntry[];
  reflecting: boolean;
  onReflect: () => void;
}

export function EvolutionBlock({ activity, reflections, reflecting, onReflect }: EvolutionBlockProps) {
  const [range, setRange] = useState<TrendRange>("day");
  const [detail, setDetail] = useState<ReflectionLogEntry | null>(null);
  return (
    <section className="q-aw-block">
      <div className="q-section-head q-aw-block-head">
        <h2>进化动态</h2>
        <button type="button" className="q-aw-reflect" disabled={reflecting} onClick={onReflect}>
          <RefreshIcon size={13} className={reflecting ? "q-spin" : undefined} />
          {reflecting ? "反思中..." : "强制反思"}
        </button>
      </div>
      <div className="q-aw-card">
        <TrendChart trend={activity?.trend ?? []} range={range} onRange={setRange} />
        <p className="q-aw-today">{activityLine(activity)}</p>
        {reflections.length === 0 ? (
          <p className="q-aw-empty">暂无活动</p>
        ) : (
          <ol className="q-aw-timeline">
            {reflections.map((entry, i) => (
              <li key={`${entry.time}-${i}`}>
                <button
                  type="button"
                  className="q-aw-timeline-row"
                  data-first={i === 0 ? "true" : undefined}
                  data-last={i === reflections.length - 1 ? "true" : undefined}
                  title="点击查看详情"
                  onClick={() => setDetail(entry)}
                >
                  <span className="q-avatar q-aw-timeline-dot">
                    <BrainIcon size={12} />
                  </span>
                  <span className="q-stack q-grow">
                    <span className="q-aw-timeline-caption">记忆反思</span>
                    <span className="q-ellipsis q-aw-timeline-summary">{entry.summary}</span>
                  </span>
                  <span className="q-aw-timeline-time">{entry.time}</span>
                </button>
              </li>
            ))}
          </ol>
        )}
      </div>
      {detail && (
        <ModalBox
          label="记忆反思详情"
          className="q-confirm q-aw-detail"
          backdropClassName="q-confirm-backdrop"
          onBackdrop={() => setDetail(null)}
          onEscape={() => setDetail(null)}
        >
          <h2 className="q-confirm-title">记忆反思详情</h2>
          <dl>
            <dt>时间</dt>
            <dd>{detail.time}</dd>
            {detail.chat_id !== "" && (
              <>
                <dt>来源会话</dt>
                <dd className="is-mono">{detail.chat_id}</dd>
              </>
            )}
            <dt>摘要</dt>
            <dd>{detail.summary}</dd>
          </dl>
          <div className="q-confirm-actions">
            <button type="button" className="q-button-secondary" onClick={() => setDetail(null)}>
              关闭
            </button>
          </div>
        </ModalBox>
      )}
    </section>
  );
}
