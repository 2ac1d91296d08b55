// One composer's voice input: records up to 60 seconds with the page's media capture, uploads the
// recording for transcription and hands the recognised text on. One recording at a time.
import type { VoiceUpload } from "./voiceAudio";

export type VoiceState = "idle" | "recording" | "transcribing";

export const kVoiceUnsupported = "当前环境不支持录音，请使用桌面客户端";
export const kVoiceNoMicrophone = "无法访问麦克风：请在系统设置中允许 Quenlow 使用麦克风后重试";
export const kVoiceInitFailed = "录音初始化失败，请重试";
export const kVoiceInterrupted = "录音中断，请重试";
export const kVoiceNothingHeard = "没有识别到内容，请靠近麦克风重新说一次";
export const kVoiceFailed = "语音识别失败，请重试";

export const kVoiceLimitSeconds = 60;
export const kVoiceFormats = ["audio/webm;codecs=opus", "audio/webm", "audio/mp4"];

// What the recorder stands on: the page's capture and recorder, a clock, and the upload.
export interface VoiceEnvironment {
  mediaDevices: Pick<MediaDevices, "getUserMedia"> | undefined;
  MediaRecorder: typeof MediaRecorder | undefined;
  now: () => number;
  prepare: (recording: Blob, ms: number) => Promise<VoiceUpload>;
  transcribe: (audio: Blob, fileName: string) => Promise<{ text?: unknown } | null | undefined>;
}

export interface VoiceListener {
  state: (state: VoiceState) => void;
  notice: (text: string) => void;
  // The trimmed, non-empty text of one transcription.
  text: (text: string) => void;
}

interface Take {
  stream: MediaStream;
  recorder: MediaRecorder;
  chunks: Blob[];
  startedAt: number;
  seconds: number;
  timer: ReturnType<typeof setInterval> | null;
}

function chooseFormat(Recorder: typeof MediaRecorder): string | undefined {
  if (typeof Recorder.isTypeSupported !== "function") return undefined;
  return kVoiceFormats.find((format) => Recorder.isTypeSupported(format));
}

const stopTracks = (stream: MediaStream) => stream.getTracks().forEach((track) => track.stop());

export class VoiceRecorder {
  private current: VoiceState = "idle";
  private take: Take | null = null;
  // Set while the microphone is being asked for, so a second start does nothing.
  private starting = false;
  private disposed = false;

  constructor(
    private readonly env: VoiceEnvironment,
    private readonly listener: VoiceListener,
  ) {}

  get state(): VoiceState {
    return this.current;
  }

  // The button's click: starts when idle, stops and transcribes while recording.
  toggle(): void {
    if (this.current === "idle") void this.start();
    else if (this.current === "recording") this.stop();
  }

  async start(): Promise<void> {
    if (this.current !== "idle" || this.starting || this.disposed) return;
    const { mediaDevices, MediaRecorder: Recorder } = this.env;
    if (typeof mediaDevices?.getUserMedia !== "function" || typeof Recorder !== "function") {
      this.listener.notice(kVoiceUnsupported);
      return;
    }
    this.starting = true;
    let stream: MediaStream;
    try {
      stream = await mediaDevices.getUserMedia({ audio: true });
    } catch {
      this.listener.notice(kVoiceNoMicrophone);
      return;
    } finally {
      this.starting = false;
    }
    if (this.disposed) {
      stopTracks(stream);
      return;
    }
    let recorder: MediaRecorder;
    try {
      const format = chooseFormat(Recorder);
      recorder = format ? new Recorder(stream, { mimeType: format }) : new Recorder(stream);
    } catch {
      stopTracks(stream);
      this.listener.notice(kVoiceInitFailed);
      return;
    }
    const take: Take = { stream, recorder, chunks: [], startedAt: 0, seconds: 0, timer: null };
    recorder.ondataavailable = (event) => {
      if (event.data.size > 0) take.chunks.push(event.data);
    };
    recorder.onerror = () => {
      if (this.take !== take) return;
      this.release();
      this.setState("idle");
      this.listener.notice(kVoiceInterrupted);
    };
    try {
      recorder.start();
    } catch {
      stopTracks(stream);
      this.listener.notice(kVoiceInitFailed);
      return;
    }
    this.take = take;
    take.startedAt = this.env.now();
    take.timer = setInterval(() => {
      take.seconds += 1;
      if (take.seconds === kVoiceLimitSeconds) this.stop();
    }, 1000);
    this.setState("recording");
  }

  // Stops the recording and transcribes it once the recorder has delivered its last data.
  stop(): void {
    const take = this.take;
    if (!take || take.recorder.state === "inactive") return;
    take.recorder.onstop = () => {
      if (this.take !== take) return;
      this.release();
      const ms = Math.max(1, this.env.now() - take.startedAt);
      const recording = new Blob(take.chunks, { type: take.recorder.mimeType || "audio/webm" });
      void this.transcribe(recording, ms);
    };
    take.recorder.stop();
  }

  // Escape while recording: the audio is dropped and nothing is uploaded.
  cancel(): void {
    if (this.current !== "recording") return;
    this.release();
    this.setState("idle");
  }

  // The composer is going away: a running recording ends without a transcription.
  dispose(): void {
    this.disposed = true;
    this.release();
  }

  // Clears the timer, ends the stream's tracks and forgets the take; its recorder is stopped
  // with its handlers removed, so nothing it delivers later is used.
  private release(): void {
    const take = this.take;
    if (!take) return;
    this.take = null;
    if (take.timer !== null) clearInterval(take.timer);
    if (take.recorder.state !== "inactive") {
      take.recorder.ondataavailable = null;
      take.recorder.onstop = null;
      try {
        take.recorder.stop();
      } catch {
        // already ended by its stream
      }
    }
    stopTracks(take.stream);
  }

  private async transcribe(recording: Blob, ms: number): Promise<void> {
    this.setState("transcribing");
    try {
      const upload = await this.env.prepare(recording, ms);
      const answer = await this.env.transcribe(upload.audio, upload.fileName);
      if (this.disposed) return;
      const text = typeof answer?.text === "string" ? answer.text.trim() : "";
      if (text === "") {
        this.setState("idle");
        this.listener.notice(kVoiceNothingHeard);
        return;
      }
      this.listener.text(text);
      this.setState("idle");
    } catch (error) {
      if (this.disposed) return;
      this.setState("idle");
      const message = error instanceof Error ? error.message : "";
      this.listener.notice(message || kVoiceFailed);
    }
  }

  private setState(state: VoiceState): void {
    this.current = state;
    if (!this.disposed) this.listener.state(state);
  }
}
