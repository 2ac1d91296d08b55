// The message composer: the text with skill chips behind it, the slash, @ and "+" menus, image
// attachments, the mode menu with the options of the current mode, the agent picker (the model
// pill while the model list is empty), the microphone and the send/stop button. One send hands
// the trimmed text, the images and the send options to `onSend`; in company mode it starts a
// company instead. The state and calls are `useComposer`'s.
import { ComposerModeBar } from "./ComposerModeBar";
import { ComposerSendRow } from "./ComposerSendRow";
import { ComposerText } from "./ComposerText";
import { useComposer, type Composer, type ComposerProps } from "./useComposer";
import "./composer.css";

export { kAppendTextEvent } from "./appendText";
export { kFocusInputEvent } from "./useComposerText";
export {
  kCompanyPlaceholder,
  kGoalPlaceholder,
  kPlaceholder,
  kSendBlockedLog,
  kTextOnlyNotice,
} from "./composerRules";

export interface ChatInputProps extends ComposerProps {
  onSelectModel: (key: string) => void;
  glow: boolean;
}

function Notices({ composer }: { composer: Composer }) {
  return (
    <>
      {composer.voice.notice && (
        <div className="q-composer-notice q-voice-notice" role="status">
          {composer.voice.notice}
        </div>
      )}
      {composer.notices.map(
        (notice, index) =>
          notice && (
            <div key={index} className="q-composer-notice" role="status">
              {notice}
            </div>
          ),
      )}
    </>
  );
}

// A click that lands on no control gives the text area focus.
function focusOnFrameClick(event: React.MouseEvent, composer: Composer): void {
  const target = event.target instanceof Element ? event.target : null;
  if (target?.closest("button, [role='menu'], [role='listbox'], input, textarea")) return;
  composer.input.focus();
}

export function ChatInput(props: ChatInputProps) {
  const composer = useComposer(props);
  const { chooser, onChosen } = composer.attachments;
  return (
    <div className="q-composer" onClick={(event) => focusOnFrameClick(event, composer)}>
      <Notices composer={composer} />
      <div
        className={`q-composer-frame${props.glow ? " chat-input-glow" : ""}`}
        data-focused={composer.focused ? "true" : undefined}
      >
        <ComposerText composer={composer} />
        <div className="q-composer-tools">
          <ComposerModeBar composer={composer} />
          <ComposerSendRow composer={composer} />
        </div>
        <input
          ref={chooser}
          type="file"
          accept="image/*"
          multiple
          hidden
          onChange={(event) => void onChosen(event.currentTarget)}
        />
      </div>
    </div>
  );
}
