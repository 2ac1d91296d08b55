// Voice input in Chromium, whose fake microphone plays a tone from a WAV file: recording from the
// composer's microphone button, the 16 kHz mono WAV the page uploads to the scripted account
// server, the recognised text in the input, auto-send, cancelling with Escape, and the notice of
// a failed upload.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import {
  accountRoutes,
  finish,
  inference,
  ok,
  sse,
  text,
  transcriptionRoutes,
  userTurn,
} from "./account_script.mjs";
import { checkContrast } from "./contrast_check.mjs";
import { withPage } from "./harness.mjs";

const kTestTimeoutMs = 480_000;
const kFailure = "转写服务暂不可用";
// The gate the first transcription's answer waits on, so the page's waiting state is seen.
const kFirstAnswer = "first-transcription";

// Two seconds of a 440 Hz tone at 48 kHz, 16-bit mono: what the fake microphone hears.
function toneWav(path) {
  const rate = 48000;
  const count = rate * 2;
  const bytes = Buffer.alloc(44 + 2 * count);
  bytes.write("RIFF", 0);
  bytes.writeUInt32LE(36 + 2 * count, 4);
  bytes.write("WAVEfmt ", 8);
  bytes.writeUInt32LE(16, 16);
  bytes.writeUInt16LE(1, 20);
  bytes.writeUInt16LE(1, 22);
  bytes.writeUInt32LE(rate, 24);
  bytes.writeUInt32LE(2 * rate, 28);
  bytes.writeUInt16LE(2, 32);
  bytes.writeUInt16LE(16, 34);
  bytes.write("data", 36);
  bytes.writeUInt32LE(2 * count, 40);
  for (let i = 0; i < count; ++i) {
    bytes.writeInt16LE(Math.round(12000 * Math.sin((2 * Math.PI * 440 * i) / rate)), 44 + 2 * i);
  }
  writeFileSync(path, bytes);
}

// The parts of a multipart form body, by field name: {fileName, type, bytes}.
function formParts(body, contentType) {
  const boundary = `--${/boundary=(.+)$/.exec(contentType)[1]}`;
  const parts = {};
  let at = body.indexOf(boundary);
  while (at >= 0) {
    const start = at + boundary.length + 2;
    const next = body.indexOf(boundary, start);
    if (next < 0) break;
    const headEnd = body.indexOf("\r\n\r\n", start);
    const head = body.subarray(start, headEnd).toString("utf8");
    const name = /name="([^"]+)"/.exec(head)[1];
    parts[name] = {
      fileName: /filename="([^"]+)"/.exec(head)?.[1],
      type: /Content-Type: (.+)/i.exec(head)?.[1].trim(),
      bytes: body.subarray(headEnd + 4, next - 2),
    };
    at = next;
  }
  return parts;
}

describe("voice input in the browser", { timeout: kTestTimeoutMs }, () => {
  const world = withPage(
    [
      inference([userTurn("帮我总结一下")], sse([text("好的，这就总结。"), finish()])),
      ...transcriptionRoutes([
        { ...ok({ text: " 你好，世界 " }), gate: kFirstAnswer },
        ok({ text: "帮我总结一下" }),
        {
          status: 503,
          headers: { "Access-Control-Allow-Origin": "*" },
          json: { success: false, message: kFailure },
        },
      ]),
      ...accountRoutes(),
    ],
    {
      // Chromium's fake microphone plays the tone of a file the test writes.
      chromiumFlags: (world) => {
        const tone = join(world.root, "tone.wav");
        toneWav(tone);
        return [
          "--use-fake-ui-for-media-stream",
          "--use-fake-device-for-media-stream",
          `--use-file-for-fake-audio-capture=${tone}`,
          "--autoplay-policy=no-user-gesture-required",
        ];
      },
      keepStatusTexts: true,
      // The test keeps the microphone track the page opens, to read what it has delivered; the
      // page's own use of the stream is untouched.
      setUp: (world) =>
        world.page.addInitScript(() => {
          const open = MediaDevices.prototype.getUserMedia;
          MediaDevices.prototype.getUserMedia = async function (constraints) {
            const stream = await open.call(this, constraints);
            window.__microphone = stream.getAudioTracks()[0];
            return stream;
          };
        }),
      signIn: true,
    },
  );

  const composer = () => world.page.getByRole("textbox", { name: "输入消息" });
  const mic = (title) => world.page.getByRole("button", { name: title, exact: true });
  const kIdle = "语音输入";
  const kRecording = "正在录音，点击结束并识别（Esc 取消）";
  const uploads = async () =>
    (await world.server.requests()).filter((r) => r.method === "POST" && r.path === "/api/stt/transcribe");

  // The milliseconds of audio the microphone has delivered so far.
  const heard = () => world.page.evaluate(() => window.__microphone.stats.deliveredFramesDuration);

  // Records until the microphone has delivered `ms` of audio to the page's recorder, then stops;
  // answers the upload request the page made.
  async function record(ms) {
    await mic(kIdle).click();
    await mic(kRecording).waitFor();
    // The recorder runs before the button says so: all the microphone delivers from here reaches it.
    const from = await heard();
    await world.page.waitForFunction(
      ([start, length]) => window.__microphone.stats.deliveredFramesDuration - start >= length,
      [from, ms],
    );
    const upload = world.page.waitForRequest(
      (request) => request.method() === "POST" && new URL(request.url()).pathname === "/api/stt/transcribe",
    );
    await mic(kRecording).click();
    return upload;
  }

  test("record and stop: the page uploads 16 kHz mono WAV and the text joins the input", async () => {
    const request = await record(2000);
    // The answer is held until the button has been seen waiting for it.
    await world.page.getByRole("button", { name: "正在识别语音…" }).waitFor();
    await checkContrast(world.page, "the composer waiting for the transcription");
    assert.equal(await composer().inputValue(), "");
    await world.server.release(kFirstAnswer);
    await mic(kIdle).waitFor();
    assert.equal(await composer().inputValue(), "你好，世界");

    const parts = formParts(request.postDataBuffer(), request.headers()["content-type"]);
    assert.match(
      parts.requestId.bytes.toString(),
      /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
    );
    const { fileName, type, bytes } = parts.file;
    assert.deepEqual([fileName, type], ["voice.wav", "audio/wav"]);
    assert.equal(bytes.toString("latin1", 0, 4), "RIFF");
    assert.equal(bytes.toString("latin1", 8, 16), "WAVEfmt ");
    assert.deepEqual(
      [bytes.readUInt16LE(20), bytes.readUInt16LE(22), bytes.readUInt32LE(24), bytes.readUInt16LE(34)],
      [1, 1, 16000, 16],
    );
    const samples = bytes.readUInt32LE(40) / 2;
    assert.equal(bytes.length, 44 + 2 * samples);
    // About the time recorded (two seconds delivered, one second of margin for what the encoder
    // had not taken yet), and the tone is heard in it.
    assert.ok(samples > 16000 && samples < 16000 * 10, `${samples} samples`);
    let loudest = 0;
    for (let i = 0; i < samples; ++i) loudest = Math.max(loudest, Math.abs(bytes.readInt16LE(44 + 2 * i)));
    assert.ok(loudest > 3000, `the loudest sample is ${loudest}`);
    assert.match(request.headers()["authorization"], /^Bearer t-\d$/);
  });

  test("Escape in the input while recording cancels: nothing is uploaded", async () => {
    const before = (await uploads()).length;
    await mic(kIdle).click();
    await mic(kRecording).waitFor();
    await checkContrast(world.page, "the composer while recording");
    await composer().press("Escape");
    await mic(kIdle).waitFor();
    // The cancel let the microphone go and dropped the recorder's handlers before the button
    // went idle, so nothing can be uploaded after this (a late upload would also take the next
    // test's queued answer, and its text would differ).
    assert.equal(await world.page.evaluate(() => window.__microphone.readyState), "ended");
    assert.equal((await uploads()).length, before);
    assert.equal(await composer().inputValue(), "你好，世界");
  });

  test("with auto-send on, the recognised text is sent at once", async () => {
    await composer().fill("");
    await world.page.evaluate(() => localStorage.setItem("quenlow_voice_autosend", "1"));
    await record(800);
    await world.page.locator(".q-message-user").filter({ hasText: "帮我总结一下" }).waitFor();
    await world.page.locator(".q-message-assistant").filter({ hasText: "好的，这就总结。" }).waitFor();
    assert.equal(await composer().inputValue(), "");
  });

  test("a failed upload shows the server's message and leaves the input alone", async () => {
    await world.page.getByRole("button", { name: "发送" }).waitFor();
    await composer().fill("草稿");
    await record(800);
    await checkContrast(world.page, "the voice notice", ".q-voice-notice");
    await world.statusShown(kFailure);
    await mic(kIdle).waitFor();
    assert.equal(await composer().inputValue(), "草稿");
  });
});
