// The composer's microphone button: starts a recording, stops it for transcription, and shows
// a spinner while the text is being recognised.
import { SpinnerIcon, MicIcon } from "../controls/icons";
import type { VoiceState } from "./voiceRecorder";
import { IconButton } from "../controls/IconButton";

export const kMicTitles: Record<VoiceState, string> = {
  idle: "语音输入",
  recording: "正在录音，点击结束并识别（Esc 取消）",
  transcribing: "正在识别语音…",
};

export function MicButton({ state, onClick }: { state: VoiceState; onClick: () => void }) {
  return (
    <IconButton
      className="q-composer-icon-button q-mic-button"
      data-state={state}
      aria-busy={state === "transcribing"}
      onClick={onClick}
      label={kMicTitles[state]}
    >
      {state === "transcribing" ? <SpinnerIcon size={16} /> : <MicIcon size={16} />}
    </IconButton>
  );
}
