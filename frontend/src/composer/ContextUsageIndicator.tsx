// How full the model's context window is: a small bar with the percentage, and a popover with
// the breakdown by category and manual compaction. The popover re-reads the usage every 2 s.
import { useEffect, useState } from "react";
import type { ContextUsageRecord } from "../chat/state";
import { SpinnerIcon, CompressIcon } from "../controls/icons";
import { PopoverDialog } from "../controls/PopoverDialog";
import { categoryShares, compactButtonState, detailText, shownPercent } from "./contextUsage";

export const kUsageRefreshMs = 2000;

export interface ContextUsageIndicatorProps {
  usage: ContextUsageRecord | null;
  streaming: boolean;
  compacting: boolean;
  onCompact: () => void;
  onRefresh: () => void;
}

export function ContextUsageIndicator(props: ContextUsageIndicatorProps) {
  const { usage, streaming, compacting, onRefresh } = props;
  const [open, setOpen] = useState(false);
  const percent = shownPercent(usage);

  useEffect(() => {
    if (!open) return;
    onRefresh();
    const timer = setInterval(onRefresh, kUsageRefreshMs);
    return () => clearInterval(timer);
  }, [open, onRefresh]);

  if (!usage || percent === 0) return null;
  const label = `上下文窗口已占用 ${percent}%`;
  const button = compactButtonState(streaming, compacting, percent);
  const shares = categoryShares(usage.categories);
  return (
    <div className="q-usage">
      <button
        type="button"
        className="q-text-button q-usage-button"
        data-quenlow-chat-input-progress="true"
        aria-label={label}
        aria-expanded={open}
        title={open ? label : `${label}，点击查看详情`}
        onClick={() => setOpen(!open)}
      >
        <span className="q-usage-bar">
          <span className="q-usage-fill" style={{ width: `${percent}%` }} />
        </span>
        <span className="q-usage-percent">{percent}%</span>
      </button>
      {open && (
        <PopoverDialog label="上下文窗口" className="q-usage-popover" onClose={() => setOpen(false)}>
          <div className="q-usage-head">
            <span className="q-usage-title">上下文窗口</span>
            <span className="q-usage-detail">{detailText(usage)}</span>
          </div>
          <p className="q-usage-text">
            这里显示当前对话占用的上下文窗口；压缩会把较早的对话总结成摘要，需要一点时间。
          </p>
          {shares.length > 0 && (
            <div className="q-usage-categories">
              {shares.map((share, index) => (
                <span
                  key={index}
                  className="q-usage-category"
                  title={share.title}
                  style={{ width: `${share.share * 100}%`, background: share.color }}
                />
              ))}
            </div>
          )}
          <div title={button.title}>
            <button
              type="button"
              className="q-wide-button q-usage-compact"
              disabled={button.disabled}
              onClick={() => {
                props.onCompact();
                setOpen(false);
              }}
            >
              {compacting && !streaming ? (
                <SpinnerIcon size={13} className="q-spin" />
              ) : (
                <CompressIcon size={13} />
              )}
              {button.label}
            </button>
          </div>
        </PopoverDialog>
      )}
    </div>
  );
}
