// Turns a recording into the audio the transcription service takes: 16 kHz mono WAV when the page
// can decode and render audio, else the WebM with its duration written, else the recording itself.
import { patchWebmDuration } from "./webmDuration";

const kRate = 16000;

export interface VoiceUpload {
  audio: Blob;
  fileName: string;
}

// The bytes of a WAV file of 16-bit PCM, one channel, at `rate`.
export function encodeWav(samples: Float32Array, rate: number): Uint8Array {
  const bytes = new Uint8Array(44 + 2 * samples.length);
  const view = new DataView(bytes.buffer);
  const text = (at: number, value: string) => {
    for (let i = 0; i < value.length; ++i) view.setUint8(at + i, value.charCodeAt(i));
  };
  text(0, "RIFF");
  view.setUint32(4, 36 + 2 * samples.length, true);
  text(8, "WAVE");
  text(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, 2 * rate, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, "data");
  view.setUint32(40, 2 * samples.length, true);
  samples.forEach((sample, i) => {
    const clamped = Math.max(-1, Math.min(1, sample));
    view.setInt16(44 + 2 * i, Math.trunc(clamped < 0 ? clamped * 32768 : clamped * 32767), true);
  });
  return bytes;
}

type AudioContextClass = typeof AudioContext;

function liveAudioContext(): AudioContextClass | undefined {
  const page = globalThis as unknown as {
    AudioContext?: AudioContextClass;
    webkitAudioContext?: AudioContextClass;
  };
  return page.AudioContext ?? page.webkitAudioContext;
}

function hasAudioRendering(): boolean {
  return liveAudioContext() !== undefined && typeof OfflineAudioContext !== "undefined";
}

// The recording decoded, mixed down to one channel and resampled to 16 kHz, as "audio/wav".
export async function convertToWav16k(recording: Blob): Promise<Blob> {
  const Live = liveAudioContext();
  if (!Live) throw new Error("no audio decoder");
  const live = new Live();
  try {
    const decoded = await live.decodeAudioData(await recording.arrayBuffer());
    if (!(decoded.duration > 0) || decoded.length === 0) throw new Error("empty audio");
    const length = Math.max(1, Math.ceil(decoded.duration * kRate));
    const offline = new OfflineAudioContext(1, length, kRate);
    const source = offline.createBufferSource();
    source.buffer = decoded;
    source.connect(offline.destination);
    source.start(0);
    const rendered = await offline.startRendering();
    return new Blob([encodeWav(rendered.getChannelData(0), kRate) as BlobPart], { type: "audio/wav" });
  } finally {
    live.close().catch(() => undefined);
  }
}

// The audio to upload for a recording of `ms` milliseconds, and its file name. A form that
// cannot be made gives way to the next one.
export async function prepareVoiceUpload(recording: Blob, ms: number): Promise<VoiceUpload> {
  if (hasAudioRendering()) {
    try {
      return { audio: await convertToWav16k(recording), fileName: "voice.wav" };
    } catch {
      // the WebM or the recording itself is sent instead
    }
  }
  if (recording.type.includes("webm")) {
    try {
      return { audio: await patchWebmDuration(recording, ms), fileName: "voice.webm" };
    } catch {
      // the recording itself is sent instead
    }
  }
  return { audio: recording, fileName: recording.type.includes("mp4") ? "voice.m4a" : "voice.webm" };
}
