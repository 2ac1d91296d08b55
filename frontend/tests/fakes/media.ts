// The page's media capture for tests (the test DOM has none): a microphone whose stream's tracks
// record being stopped, and a recorder that delivers its data and its stop a task later, as a
// browser's does. The real capture runs in the browser tests.
import { vi } from "vitest";

export class FakeTrack {
  stopped = false;
  stop() {
    this.stopped = true;
  }
}

export class FakeStream {
  readonly tracks = [new FakeTrack()];
  getTracks() {
    return this.tracks;
  }
}

export class FakeRecorder {
  static supported: string[] = ["audio/webm;codecs=opus", "audio/webm", "audio/mp4"];
  static failToCreate = false;
  static made: FakeRecorder[] = [];
  static isTypeSupported(type: string) {
    return FakeRecorder.supported.includes(type);
  }

  state: "inactive" | "recording" = "inactive";
  readonly mimeType: string;
  // What the recorder delivers when it stops.
  data = "recorded audio";
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  onerror: (() => void) | null = null;

  constructor(
    readonly stream: FakeStream,
    readonly options?: { mimeType?: string },
  ) {
    if (FakeRecorder.failToCreate) throw new Error("no encoder");
    this.mimeType = options?.mimeType ?? "";
    FakeRecorder.made.push(this);
  }

  start() {
    this.state = "recording";
  }

  stop() {
    this.state = "inactive";
    setTimeout(() => {
      this.ondataavailable?.({ data: new Blob([]) });
      this.ondataavailable?.({ data: new Blob([this.data]) });
      this.onstop?.();
    }, 0);
  }

  // The recorder fails while it records.
  fail() {
    this.onerror?.();
  }
}

export interface FakeMicrophone {
  // The constraints of each request.
  requests: MediaStreamConstraints[];
  streams: FakeStream[];
  refuse: boolean;
  getUserMedia(constraints: MediaStreamConstraints): Promise<FakeStream>;
}

export function fakeMicrophone(): FakeMicrophone {
  const microphone: FakeMicrophone = {
    requests: [],
    streams: [],
    refuse: false,
    async getUserMedia(constraints) {
      microphone.requests.push(constraints);
      if (microphone.refuse) throw new DOMException("denied", "NotAllowedError");
      const stream = new FakeStream();
      microphone.streams.push(stream);
      return stream;
    },
  };
  return microphone;
}

// Puts the microphone and the recorder into the page.
export function installMedia(): FakeMicrophone {
  const microphone = fakeMicrophone();
  FakeRecorder.supported = ["audio/webm;codecs=opus", "audio/webm", "audio/mp4"];
  FakeRecorder.failToCreate = false;
  FakeRecorder.made = [];
  vi.stubGlobal("MediaRecorder", FakeRecorder);
  Object.defineProperty(navigator, "mediaDevices", { value: microphone, configurable: true });
  return microphone;
}

export function removeMedia(): void {
  Reflect.deleteProperty(navigator, "mediaDevices");
}
