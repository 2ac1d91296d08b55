// The round send button: an arrow that sends, or while the chat streams a spinner that stops it.
import { SpinnerIcon } from "../controls/icons";
import { ArrowUpIcon, StopIcon } from "../controls/workbenchIcons";

export interface SendButtonProps {
  streaming: boolean;
  canSend: boolean;
  onSend: () => void;
  onStop: () => void;
}

export function SendButton({ streaming, canSend, onSend, onStop }: SendButtonProps) {
  if (streaming) {
    return (
      <button
        type="button"
        className="q-send-button"
        data-state="generating"
        title="停止"
        aria-label="停止"
        onClick={onStop}
      >
        <SpinnerIcon size={26} className="q-send-spinner" />
        <StopIcon size={14} className="q-send-stop" />
      </button>
    );
  }
  return (
    <button
      type="button"
      className="q-send-button"
      data-state="normal"
      title="发送"
      aria-label="发送"
      disabled={!canSend}
      onClick={onSend}
    >
      <ArrowUpIcon size={16} />
    </button>
  );
}
