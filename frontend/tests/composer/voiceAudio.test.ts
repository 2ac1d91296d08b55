// The upload forms of a recording: the WAV encoder, the WebM duration patch and the order in
// which the forms are tried.
import { Blob as NodeBlob } from "node:buffer";
import { describe, expect, it, vi } from "vitest";
import { encodeWav, prepareVoiceUpload } from "../../src/composer/voiceAudio";
import { patchWebmBytes } from "../../src/composer/webmDuration";
import { blobBytes } from "../fakes/nodeForm";

describe("encodeWav", () => {
  it("writes the 44-byte header of 16-bit mono PCM", () => {
    const bytes = encodeWav(new Float32Array(3), 16000);
    const view = new DataView(bytes.buffer);
    const text = (at: number) => String.fromCharCode(...bytes.subarray(at, at + 4));
    expect(bytes.length).toBe(50);
    expect([text(0), text(8), text(12), text(36)]).toStrictEqual(["RIFF", "WAVE", "fmt ", "data"]);
    expect([4, 16, 24, 28, 40].map((at) => view.getUint32(at, true))).toStrictEqual([
      42, 16, 16000, 32000, 6,
    ]);
    expect([20, 22, 32, 34].map((at) => view.getUint16(at, true))).toStrictEqual([1, 1, 2, 16]);
  });

  it("clamps each sample and scales negative ones by 32768, others by 32767, toward zero", () => {
    const samples = [-2, -1, -0.5, -0.00001, 0, 0.00001, 0.5, 1, 3];
    const bytes = encodeWav(new Float32Array(samples), 8000);
    const view = new DataView(bytes.buffer);
    const written = samples.map((_, i) => view.getInt16(44 + 2 * i, true));
    expect(written).toStrictEqual([-32768, -32768, -16384, 0, 0, 0, 16383, 32767, 32767]);
  });
});

// EBML pieces: an element is its ID bytes, its size and its data.
const size = (value: number, width: number) => {
  const out: number[] = [];
  let rest = value;
  for (let i = 0; i < width; ++i) {
    out.unshift(rest % 256);
    rest = Math.floor(rest / 256);
  }
  out[0]! |= 0x80 >> (width - 1);
  return out;
};
const unknownSize = [0x01, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff];
const element = (id: number[], data: number[], width = 1) => [...id, ...size(data.length, width), ...data];
const kHeader = element([0x1a, 0x45, 0xdf, 0xa3], [0x42, 0x86, 0x81, 0x01]);
const kSegment = [0x18, 0x53, 0x80, 0x67];
const kInfo = [0x15, 0x49, 0xa9, 0x66];
const kSeekHead = [0x11, 0x4d, 0x9b, 0x74];
const kTracks = [0x16, 0x54, 0xae, 0x6b];
const kCluster = [0x1f, 0x43, 0xb6, 0x75];
const kTimecodeScale = element([0x2a, 0xd7, 0xb1], [0x0f, 0x42, 0x40]);
const seek = (position: number) =>
  element([0x4d, 0xbb], [...element([0x53, 0xab], kInfo), ...element([0x53, 0xac], [0, position])]);
const float32 = (value: number) => {
  const bytes = new Uint8Array(4);
  new DataView(bytes.buffer).setFloat32(0, value);
  return [...bytes];
};
const float64 = (value: number) => {
  const bytes = new Uint8Array(8);
  new DataView(bytes.buffer).setFloat64(0, value);
  return [...bytes];
};

// A recorder's WebM: a SeekHead pointing at the Info (before the insertion) and at the Tracks
// and the Cluster (after it), an Info without Duration, the Tracks and one Cluster.
function recorderWebm(segmentSize: "known" | "unknown") {
  const info = element(kInfo, kTimecodeScale, 2);
  const tracks = element(kTracks, [0xae, 0x80]);
  const cluster = element(kCluster, [0xe7, 0x81, 0x00]);
  const seekHeadLength = element(kSeekHead, [...seek(0), ...seek(0), ...seek(0)]).length;
  const infoAt = seekHeadLength;
  const tracksAt = infoAt + info.length;
  const clusterAt = tracksAt + tracks.length;
  const seekHead = element(kSeekHead, [...seek(infoAt), ...seek(tracksAt), ...seek(clusterAt)]);
  const body = [...seekHead, ...info, ...tracks, ...cluster];
  const sizeField = segmentSize === "known" ? size(body.length, 4) : unknownSize;
  return {
    bytes: new Uint8Array([...kHeader, ...kSegment, ...sizeField, ...body]),
    infoAt,
    tracksAt,
    clusterAt,
  };
}

// The offsets of every SeekPosition value in the file, in order.
function seekPositions(bytes: Uint8Array): number[] {
  const found: number[] = [];
  for (let at = 0; at + 4 < bytes.length; ++at) {
    if (bytes[at] === 0x53 && bytes[at + 1] === 0xac && bytes[at + 2] === 0x82) {
      found.push(bytes[at + 3]! * 256 + bytes[at + 4]!);
    }
  }
  return found;
}

describe("patchWebmBytes", () => {
  it("adds a 7-byte Duration to the Info and grows the sizes and the later seek positions", () => {
    const { bytes, infoAt, tracksAt, clusterAt } = recorderWebm("known");
    const patched = patchWebmBytes(bytes, 2345.6);
    expect(patched.length).toBe(bytes.length + 7);
    const segmentSizeAt = kHeader.length + 4;
    const segmentData = segmentSizeAt + 4;
    const view = new DataView(patched.buffer);
    expect(view.getUint32(segmentSizeAt) & 0x0fffffff).toBe(bytes.length - segmentData + 7);
    const infoDataAt = segmentData + infoAt + 6;
    expect(view.getUint16(segmentData + infoAt + 4)).toBe(0x4000 | (kTimecodeScale.length + 7));
    expect([...patched.subarray(infoDataAt, infoDataAt + 7)]).toStrictEqual([
      0x44,
      0x89,
      0x84,
      ...float32(2346),
    ]);
    expect([...patched.subarray(infoDataAt + 7)]).toStrictEqual([...bytes.subarray(infoDataAt)]);
    // The Info's own position lies before its data and stays; the later ones move.
    expect(seekPositions(patched)).toStrictEqual([infoAt, tracksAt + 7, clusterAt + 7]);
  });

  it("keeps a Segment size of unknown unknown", () => {
    const { bytes } = recorderWebm("unknown");
    const patched = patchWebmBytes(bytes, 10);
    const sizeAt = kHeader.length + 4;
    expect([...patched.subarray(sizeAt, sizeAt + 8)]).toStrictEqual(unknownSize);
    expect(patched.length).toBe(bytes.length + 7);
  });

  it.each([
    ["4-byte", element([0x44, 0x89], float32(1)), float32(1500)],
    ["8-byte", element([0x44, 0x89], float64(1)), float64(1500)],
  ])("overwrites a %s Duration in place", (_, duration, written) => {
    const info = element(kInfo, [...kTimecodeScale, ...duration]);
    const bytes = new Uint8Array([...kSegment, ...size(info.length, 1), ...info]);
    const patched = patchWebmBytes(bytes, 1499.6);
    expect(patched.length).toBe(bytes.length);
    expect([...patched.subarray(patched.length - written.length)]).toStrictEqual(written);
  });

  it("writes a negative length as 0", () => {
    const info = element(kInfo, []);
    const bytes = new Uint8Array([...kSegment, ...size(info.length, 2), ...info]);
    expect([...patchWebmBytes(bytes, -5).subarray(-7)]).toStrictEqual([0x44, 0x89, 0x84, ...float32(0)]);
  });

  const segmentOf = (body: number[], width = 2) =>
    new Uint8Array([...kSegment, ...size(body.length, width), ...body]);
  it.each([
    ["no Segment", new Uint8Array([...kHeader]), "not a webm segment"],
    ["a Segment size past the end", new Uint8Array([...kSegment, 0x40, 0x20, 0x00]), "bad segment header"],
    ["a Segment size that is unreadable", new Uint8Array([...kSegment, 0x00]), "bad segment header"],
    [
      "Cues before the first Cluster",
      segmentOf([...element([0x1c, 0x53, 0xbb, 0x6b], [0xbb, 0x80])]),
      "cues layout unsupported",
    ],
    ["no Info", segmentOf([...element(kTracks, [0xae, 0x80])]), "no Info element"],
    [
      "an Info after the first Cluster",
      segmentOf([...element(kCluster, []), ...element(kInfo, [])]),
      "no Info element",
    ],
    [
      "a 2-byte Duration",
      segmentOf(element(kInfo, element([0x44, 0x89], [0, 0]))),
      "unexpected Duration width",
    ],
    // A 1-byte size holds at most 126 (127 reads as unknown): Info data of 120 bytes cannot grow by 7.
    [
      "an Info size that cannot grow",
      segmentOf(element(kInfo, new Array(120).fill(0xec))),
      "info size overflow",
    ],
    [
      "a seek position that cannot grow",
      segmentOf([
        ...element(kSeekHead, element([0x4d, 0xbb], element([0x53, 0xac], [0xfd]))),
        ...element(kInfo, []),
      ]),
      "seek position overflow",
    ],
    [
      "a Segment size that cannot grow",
      segmentOf(element(kInfo, new Array(116).fill(0xec)), 1),
      "segment size overflow",
    ],
  ])("fails on %s", (_, bytes, message) => {
    expect(() => patchWebmBytes(bytes, 1000)).toThrow(new Error(message));
  });
});

describe("prepareVoiceUpload", () => {
  const webm = () => new NodeBlob([recorderWebm("known").bytes], { type: "audio/webm;codecs=opus" });

  it.each([
    ["a WebM the page can patch", webm(), "voice.webm", "audio/webm", recorderWebm("known").bytes.length + 7],
    [
      "a WebM it cannot patch",
      new NodeBlob(["not ebml"], { type: "audio/webm" }),
      "voice.webm",
      "audio/webm",
      8,
    ],
    ["an MP4", new NodeBlob(["mp4 data"], { type: "audio/mp4" }), "voice.m4a", "audio/mp4", 8],
  ])("without audio rendering, sends %s as %s", async (_, recording, fileName, type, length) => {
    const upload = await prepareVoiceUpload(recording as unknown as Blob, 1000);
    expect(upload.fileName).toBe(fileName);
    expect(upload.audio.type).toBe(type);
    expect((await blobBytes(upload.audio)).length).toBe(length);
  });

  it("falls back to the WebM when the decoded audio is empty, and closes the decoder", async () => {
    const close = vi.fn(() => Promise.resolve());
    vi.stubGlobal(
      "AudioContext",
      class {
        decodeAudioData = () => Promise.resolve({ duration: 0, length: 0 });
        close = close;
      },
    );
    vi.stubGlobal("OfflineAudioContext", class {});
    const upload = await prepareVoiceUpload(webm() as unknown as Blob, 1000);
    expect(upload.fileName).toBe("voice.webm");
    expect(close).toHaveBeenCalledOnce();
  });
});
