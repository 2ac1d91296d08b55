// The round send button: an arrow that sends. While the chat streams, the stop button (a spinner
// that stops the turn) stands left of it and the arrow is greyed out: the next message waits
// until the reply has ended.
import { SpinnerIcon, ArrowUpIcon, StopIcon } from "../controls/icons";
import { IconButton } from "../controls/IconButton";

export interface SendButtonProps {
  streaming: boolean;
  canSend: boolean;
  onSend: () => void;
  onStop: () => void;
}

const kWaitingLabel = "等待回复完成";

export function SendButton({ streaming, canSend, onSend, onStop }: SendButtonProps) {
  if (streaming) {
    return (
      <>
        <IconButton className="q-send-button" data-state="generating" onClick={onStop} label="停止">
          <SpinnerIcon size={26} className="q-send-spinner" />
          <StopIcon size={14} className="q-send-stop" />
        </IconButton>
        <IconButton className="q-send-button" data-state="waiting" disabled label={kWaitingLabel}>
          <ArrowUpIcon size={16} />
        </IconButton>
      </>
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
