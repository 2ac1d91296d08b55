// The voice recorder's states, its 60-second limit, cancelling, and every failure notice, with
// the upload going to the scripted account server on loopback.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { prepareVoiceUpload } from "../../src/composer/voiceAudio";
import {
  kVoiceFailed,
  kVoiceInitFailed,
  kVoiceInterrupted,
  kVoiceNoMicrophone,
  kVoiceNothingHeard,
  kVoiceUnsupported,
  VoiceRecorder,
  type VoiceEnvironment,
  type VoiceState,
} from "../../src/composer/voiceRecorder";
import { serverApi } from "../../src/session/serverApi";
import { kServerUrlKey } from "../../src/session/serverBase";
import { FakeAccountServer, ok, type Reply } from "../fakes/accountServer";
import { FakeRecorder, installMedia, removeMedia, type FakeMicrophone } from "../fakes/media";
import { toNodeBlob, useNodeFormData } from "../fakes/nodeForm";

const kPath = "/api/stt/transcribe";

let server: FakeAccountServer;
let microphone: FakeMicrophone;
let clock: number;

beforeEach(async () => {
  server = new FakeAccountServer();
  localStorage.setItem(kServerUrlKey, await server.start());
  localStorage.setItem("auth_token", "tok");
  await useNodeFormData();
  microphone = installMedia();
  clock = 1_000;
});

afterEach(async () => {
  removeMedia();
  await server.stop();
});

function environment(fields: Partial<VoiceEnvironment> = {}): VoiceEnvironment {
  return {
    mediaDevices: microphone as unknown as MediaDevices,
    MediaRecorder: FakeRecorder as unknown as typeof MediaRecorder,
    now: () => clock,
    prepare: prepareVoiceUpload,
    // The test DOM's recording becomes a Node Blob, which Node's fetch can send.
    transcribe: async (audio, fileName) => serverApi.sttTranscribe(await toNodeBlob(audio), fileName),
    ...fields,
  };
}

// A recorder with everything it tells its composer kept in order; `idle` waits until a
// stopped recording has been transcribed (or has failed).
function recorderOf(env = environment()) {
  const states: VoiceState[] = [];
  const notices: string[] = [];
  const texts: string[] = [];
  const recorder = new VoiceRecorder(env, {
    state: (state) => states.push(state),
    notice: (text) => notices.push(text),
    text: (text) => texts.push(text),
  });
  const idle = () => vi.waitFor(() => expect(states.at(-1)).toBe("idle"));
  return { recorder, states, notices, texts, idle };
}

const answer = (reply: Reply) => server.on("POST", kPath, () => reply);

describe("a recording", () => {
  it("records, stops, uploads the audio and hands on the trimmed text", async () => {
    answer(ok({ text: "  你好，世界 \n" }));
    const { recorder, states, texts, notices, idle } = recorderOf();
    await recorder.start();
    expect(recorder.state).toBe("recording");
    expect(microphone.requests).toStrictEqual([{ audio: true }]);
    expect(FakeRecorder.made[0]!.options).toStrictEqual({ mimeType: "audio/webm;codecs=opus" });
    clock += 2_500;
    recorder.toggle();
    await idle();
    expect(states).toStrictEqual(["recording", "transcribing", "idle"]);
    expect(texts).toStrictEqual(["你好，世界"]);
    expect(notices).toStrictEqual([]);
    expect(microphone.streams[0]!.tracks[0]!.stopped).toBe(true);
    const [upload] = server.requestsTo(kPath);
    // Not a WebM the page can patch: the recording goes as it is, only the non-empty chunk.
    expect(upload!.body).toContain('name="file"; filename="voice.webm"\r\nContent-Type: audio/webm');
    expect(upload!.body).toContain("\r\n\r\nrecorded audio\r\n");
    expect(upload!.headers.authorization).toBe("Bearer tok");
  });

  it.each([
    [
      ["audio/webm;codecs=opus", "audio/webm", "audio/mp4"],
      { mimeType: "audio/webm;codecs=opus" },
      "voice.webm",
    ],
    [["audio/webm", "audio/mp4"], { mimeType: "audio/webm" }, "voice.webm"],
    [["audio/mp4"], { mimeType: "audio/mp4" }, "voice.m4a"],
    // The recorder's default format, which reports no type: the audio is called WebM.
    [[], undefined, "voice.webm"],
  ])("with %j supported, records with %j and uploads %s", async (supported, options, fileName) => {
    FakeRecorder.supported = supported;
    answer(ok({ text: "ok" }));
    const { recorder, idle } = recorderOf();
    await recorder.start();
    expect(FakeRecorder.made[0]!.options).toStrictEqual(options);
    recorder.stop();
    await idle();
    expect(server.requestsTo(kPath)[0]!.body).toContain(`filename="${fileName}"`);
  });

  it("stops by itself at 60 seconds and is transcribed", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    answer(ok({ text: "一分钟" }));
    const { recorder, texts, idle } = recorderOf();
    await recorder.start();
    vi.advanceTimersByTime(59_000);
    expect(recorder.state).toBe("recording");
    clock += 60_000;
    vi.advanceTimersByTime(1_000);
    expect(FakeRecorder.made[0]!.state).toBe("inactive");
    await idle();
    expect(texts).toStrictEqual(["一分钟"]);
    expect(server.requestsTo(kPath)).toHaveLength(1);
  });

  it("cancelled, drops the audio, uploads nothing and frees the microphone", async () => {
    const { recorder, states } = recorderOf();
    await recorder.start();
    recorder.cancel();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(states).toStrictEqual(["recording", "idle"]);
    expect(microphone.streams[0]!.tracks[0]!.stopped).toBe(true);
    expect(server.requests).toHaveLength(0);
  });

  it("does nothing on a click while transcribing or a second start while asking", async () => {
    let release: (reply: Reply) => void = () => {};
    server.on("POST", kPath, () => new Promise<Reply>((resolve) => (release = resolve)));
    const { recorder, texts, idle } = recorderOf();
    await Promise.all([recorder.start(), recorder.start()]);
    expect(microphone.requests).toHaveLength(1);
    recorder.stop();
    await vi.waitFor(() => expect(server.requestsTo(kPath)).toHaveLength(1));
    expect(recorder.state).toBe("transcribing");
    recorder.toggle();
    expect(microphone.requests).toHaveLength(1);
    release(ok({ text: "一次" }));
    await idle();
    expect(texts).toStrictEqual(["一次"]);
  });

  it("ended with its composer, is released and never transcribed", async () => {
    const { recorder, states } = recorderOf();
    await recorder.start();
    recorder.dispose();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(states).toStrictEqual(["recording"]);
    expect(microphone.streams[0]!.tracks[0]!.stopped).toBe(true);
    expect(server.requests).toHaveLength(0);
  });
});

describe("failures return to idle with one notice", () => {
  it.each([
    ["no audio capture", () => environment({ mediaDevices: undefined }), kVoiceUnsupported],
    ["no media recorder", () => environment({ MediaRecorder: undefined }), kVoiceUnsupported],
    [
      "a refused microphone",
      () => {
        microphone.refuse = true;
        return environment();
      },
      kVoiceNoMicrophone,
    ],
    [
      "a recorder that cannot be made",
      () => {
        FakeRecorder.failToCreate = true;
        return environment();
      },
      kVoiceInitFailed,
    ],
  ])("%s", async (_, env, notice) => {
    const { recorder, states, notices } = recorderOf(env());
    await recorder.start();
    expect(recorder.state).toBe("idle");
    expect(states).toStrictEqual([]);
    expect(notices).toStrictEqual([notice]);
    for (const stream of microphone.streams) expect(stream.tracks[0]!.stopped).toBe(true);
  });

  it("a recorder error while recording", async () => {
    const { recorder, states, notices } = recorderOf();
    await recorder.start();
    FakeRecorder.made[0]!.fail();
    expect(states).toStrictEqual(["recording", "idle"]);
    expect(notices).toStrictEqual([kVoiceInterrupted]);
    expect(microphone.streams[0]!.tracks[0]!.stopped).toBe(true);
  });

  it.each<[string, Reply, string]>([
    ["a text of blanks", ok({ text: " \n\t " }), kVoiceNothingHeard],
    ["an answer without text", ok({}), kVoiceNothingHeard],
    [
      "a refused upload",
      { status: 500, body: { success: false, message: "转写服务暂不可用" } },
      "转写服务暂不可用",
    ],
  ])("%s", async (_, reply, notice) => {
    answer(reply);
    const { recorder, states, notices, texts, idle } = recorderOf();
    await recorder.start();
    recorder.stop();
    await idle();
    expect(states).toStrictEqual(["recording", "transcribing", "idle"]);
    expect(notices).toStrictEqual([notice]);
    expect(texts).toStrictEqual([]);
  });

  it("an upload failure without a message", async () => {
    const { recorder, notices, idle } = recorderOf(
      environment({ transcribe: () => Promise.reject(new Error("")) }),
    );
    await recorder.start();
    recorder.stop();
    await idle();
    expect(notices).toStrictEqual([kVoiceFailed]);
  });
});
