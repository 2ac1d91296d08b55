// The composer's microphone button: starts a recording, stops it for transcription, and shows
// a spinner while the text is being recognised.
import { SpinnerIcon } from "../controls/icons";
import { MicIcon } from "../controls/workbenchIcons";
import type { VoiceState } from "./voiceRecorder";

export const kMicTitles: Record<VoiceState, string> = {
  idle: "语音输入",
  recording: "正在录音，点击结束并识别（Esc 取消）",
  transcribing: "正在识别语音…",
};

export function MicButton({ state, onClick }: { state: VoiceState; onClick: () => void }) {
  return (
    <button
      type="button"
      className="q-composer-icon-button q-mic-button"
      data-state={state}
      title={kMicTitles[state]}
      aria-label={kMicTitles[state]}
      aria-busy={state === "transcribing"}
      onClick={onClick}
    >
      {state === "transcribing" ? <SpinnerIcon size={16} /> : <MicIcon size={16} />}
    </button>
  );
}
