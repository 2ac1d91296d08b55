// The round send button: an arrow that sends, or while the chat streams a spinner that stops it.
import { SpinnerIcon, ArrowUpIcon, StopIcon } from "../controls/icons";
import { IconButton } from "../controls/IconButton";

export interface SendButtonProps {
  streaming: boolean;
  canSend: boolean;
  onSend: () => void;
  onStop: () => void;
}

export function SendButton({ streaming, canSend, onSend, onStop }: SendButtonProps) {
  if (streaming) {
    return (
      <IconButton className="q-send-button" data-state="generating" onClick={onStop} label="停止">
        <SpinnerIcon size={26} className="q-send-spinner" />
        <StopIcon size={14} className="q-send-stop" />
      </IconButton>
    );
  }
  return (
    <IconButton
      className="q-send-button"
      data-state="normal"
      disabled={!canSend}
      onClick={onSend}
      label="发送"
    >
      <ArrowUpIcon size={16} />
    </IconButton>
  );
}
