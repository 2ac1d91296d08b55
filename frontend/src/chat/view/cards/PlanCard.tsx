// A draft plan waiting for the user: start it, have it written again, or drop it.
import { memo, useState } from "react";
import { CheckIcon, ChevronRightIcon, CloseIcon, ListStepsIcon, RefreshIcon } from "../../../controls/icons";
import { MarkdownView } from "../markdown/MarkdownView";
import "../chatView.css";
import { Badge } from "../../../controls/Badge";

export interface PlanCardProps {
  plan: string;
  onConfirm: () => void;
  onRegenerate: () => void;
  onReject: () => void;
}

export const PlanCard = memo(function PlanCard({ plan, onConfirm, onRegenerate, onReject }: PlanCardProps) {
  const [open, setOpen] = useState(true);
  return (
    <div className="q-plan" data-open={open ? "true" : undefined}>
      <button type="button" className="q-plan-head" aria-expanded={open} onClick={() => setOpen(!open)}>
        <ListStepsIcon size={14} />
        执行计划
        <Badge tone="primary">待确认</Badge>
        <ChevronRightIcon size={12} className="q-step-chevron" />
      </button>
      {open && (
        <div className="q-plan-body">
          <div className="q-plan-text">{plan === "" ? "（空计划）" : <MarkdownView content={plan} />}</div>
          <div className="q-plan-buttons">
            <button type="button" className="q-button-primary" onClick={onConfirm}>
              <CheckIcon size={12} />
              开始执行
            </button>
            <button
              type="button"
              className="q-button-secondary"
              title="放弃当前计划，重新生成"
              onClick={onRegenerate}
            >
              <RefreshIcon size={12} />
              重新生成
            </button>
            <button type="button" className="q-button-secondary" title="放弃计划" onClick={onReject}>
              <CloseIcon size={12} />
              放弃
            </button>
          </div>
        </div>
      )}
    </div>
  );
});
