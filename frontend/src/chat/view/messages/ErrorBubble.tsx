// A failed send in the conversation, with a retry.
import { memo } from "react";
import { AlertCircleIcon, RefreshIcon } from "../../../controls/icons";

export const ErrorBubble = memo(function ErrorBubble({
  content,
  onRetry,
}: {
  content: string;
  onRetry: () => void;
}) {
  return (
    <div className="q-error-bubble" role="alert">
      <AlertCircleIcon size={16} className="q-error-icon" />
      <span className="q-error-text">{content}</span>
      <button type="button" className="q-error-retry" onClick={onRetry}>
        <RefreshIcon size={12} />
        重试
      </button>
    </div>
  );
});
