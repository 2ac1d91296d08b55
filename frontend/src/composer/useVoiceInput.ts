// The composer's voice input as React state: the recorder of this composer, its state and its
// notice. The switches live in local storage, written by the settings page.
import { useEffect, useRef, useState } from "react";
import { useNotice } from "../controls/useNotice";
import { readItem } from "../lib/storage";
import { serverApi } from "../session/serverApi";
import { prepareVoiceUpload } from "./voiceAudio";
import { VoiceRecorder, type VoiceEnvironment, type VoiceState } from "./voiceRecorder";

export const kVoiceEnabledKey = "quenlow_voice_enabled";
export const kVoiceAutoSendKey = "quenlow_voice_autosend";
const kVoiceNoticeMs = 3600;

export const voiceEnabled = () => readItem(kVoiceEnabledKey) !== "0";
export const voiceAutoSend = () => readItem(kVoiceAutoSendKey) === "1";

function pageEnvironment(): VoiceEnvironment {
  return {
    mediaDevices: typeof navigator !== "undefined" ? navigator.mediaDevices : undefined,
    MediaRecorder: typeof MediaRecorder !== "undefined" ? MediaRecorder : undefined,
    now: () => Date.now(),
    prepare: prepareVoiceUpload,
    transcribe: serverApi.sttTranscribe,
  };
}

export interface VoiceInput {
  // Whether the microphone button is shown; read once, when the composer is made.
  enabled: boolean;
  state: VoiceState;
  notice: string | null;
  toggle: () => void;
  cancel: () => void;
}

// `onText` receives each recognised text; the recorder is released when the composer goes.
export function useVoiceInput(onText: (text: string) => void): VoiceInput {
  const [enabled] = useState(voiceEnabled);
  const [state, setState] = useState<VoiceState>("idle");
  const [notice, showNotice] = useNotice(kVoiceNoticeMs);
  const textHandler = useRef(onText);
  textHandler.current = onText;
  const recorder = useRef<VoiceRecorder | null>(null);

  useEffect(() => {
    const made = new VoiceRecorder(pageEnvironment(), {
      state: setState,
      notice: showNotice,
      text: (text) => textHandler.current(text),
    });
    recorder.current = made;
    return () => {
      made.dispose();
      recorder.current = null;
    };
  }, [showNotice]);

  return {
    enabled,
    state,
    notice,
    toggle: () => recorder.current?.toggle(),
    cancel: () => recorder.current?.cancel(),
  };
}
