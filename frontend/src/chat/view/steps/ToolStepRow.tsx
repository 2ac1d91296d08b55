// One tool call in a reply: its mark and label (running, ran, refused or failed), a detail, and its
// response on demand.
import { memo, useState } from "react";
import {
  AlertCircleIcon,
  BanIcon,
  CheckIcon,
  ChevronRightIcon,
  SpinnerIcon,
  WrenchIcon,
} from "../../../controls/icons";
import type { ToolCallView } from "../../messages";
import { type ToolStepOutcome, toolStepDetail, toolStepLabel, toolStepOutcome } from "../toolLabels";

// The mark before the label: a spinner while running, then a check, a ban or an alert.
function OutcomeMark({ outcome }: { outcome: ToolStepOutcome }) {
  switch (outcome) {
    case "running":
      return <SpinnerIcon size={12} />;
    case "ran":
      return <CheckIcon size={12} className="q-step-check" />;
    case "refused":
      return <BanIcon size={12} className="q-step-refused" />;
    case "failed":
      return <AlertCircleIcon size={12} className="q-step-failed" />;
  }
}

export interface ToolStepRowProps {
  toolName: string;
  args: string;
  result?: string | undefined;
  errorText?: string | undefined;
  status: string;
}

export const ToolStepRow = memo(function ToolStepRow({
  toolName,
  args,
  result,
  errorText,
  status,
}: ToolStepRowProps) {
  const [open, setOpen] = useState(false);
  const outcome = toolStepOutcome(status, errorText, toolName, result);
  const response = errorText ?? result ?? "";
  const openable = response !== "" && outcome !== "running";
  const detail = toolStepDetail(toolName, args);
  const label = toolStepLabel(outcome, toolName, args, response);
  const toggle = () => openable && setOpen(!open);
  return (
    <div className="q-step" data-outcome={outcome} data-open={open ? "true" : undefined}>
      <div
        className="q-step-row"
        data-openable={openable ? "true" : undefined}
        tabIndex={openable ? 0 : undefined}
        role={openable ? "button" : undefined}
        aria-expanded={openable ? open : undefined}
        onClick={toggle}
        onKeyDown={(event) => {
          if (openable && (event.key === "Enter" || event.key === " ")) {
            event.preventDefault();
            toggle();
          }
        }}
      >
        <OutcomeMark outcome={outcome} />
        <span className="q-step-label" title={label}>
          {label}
        </span>
        {outcome !== "running" && (
          <span className="q-step-name" title={toolName}>
            {toolName}
          </span>
        )}
        {detail !== "" && (
          <span className="q-ellipsis q-step-detail" title={detail}>
            {detail}
          </span>
        )}
        {openable && <ChevronRightIcon size={12} className="q-step-chevron" />}
      </div>
      {open && (
        <div className="q-step-response">
          <div className="q-step-response-head">
            {errorText !== undefined ? "Response (error)" : "Response"}
          </div>
          <div className="q-step-response-text">{response}</div>
        </div>
      )}
    </div>
  );
});

// Tool calls of a stored reply without ordered segments, folded under one header.
export const ToolStepsGroup = memo(function ToolStepsGroup({ toolCalls }: { toolCalls: ToolCallView[] }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="q-steps" data-open={open ? "true" : undefined}>
      <button type="button" className="q-steps-head" aria-expanded={open} onClick={() => setOpen(!open)}>
        <WrenchIcon size={12} />
        {`查看 ${toolCalls.length} 个步骤`}
        <ChevronRightIcon size={12} className="q-step-chevron" />
      </button>
      <div className="q-steps-body">
        {open &&
          toolCalls.map((call) => (
            <ToolStepRow
              key={call.id}
              toolName={call.name}
              args={call.arguments}
              result={call.result}
              errorText={call.errorText}
              status={call.status}
            />
          ))}
      </div>
    </div>
  );
});
