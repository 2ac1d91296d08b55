// The composer's right tools: the agent picker (the model pill while the model list is empty),
// the microphone and the send/stop button.
import { AgentPicker } from "../pickers/AgentPicker";
import { MicButton } from "./MicButton";
import { ModelListPill } from "./ModelListPill";
import { SendButton } from "./SendButton";
import type { Composer } from "./useComposer";

export function ComposerSendRow({ composer }: { composer: Composer }) {
  const { props, catalog, mediaModels, voice } = composer;
  const enabledCount = catalog.models.filter((m) => m.enabled).length;
  return (
    <div className="q-inline-row q-composer-tools-right">
      {props.models.length === 0 ? (
        <ModelListPill catalog={catalog} enabledCount={enabledCount} currentModel={props.currentModel} />
      ) : (
        <AgentPicker
          models={props.models}
          mode={composer.mode.workspaceMode}
          selected={{
            chat: props.currentModel,
            image: mediaModels.image,
            video: mediaModels.video,
            music: mediaModels.music,
          }}
          onSelect={composer.chooseMediaModel}
        />
      )}
      {voice.enabled && <MicButton state={voice.state} onClick={voice.toggle} />}
      <SendButton
        streaming={props.streaming}
        canSend={composer.canSend}
        onSend={() => composer.send()}
        onStop={props.onStop}
      />
    </div>
  );
}
