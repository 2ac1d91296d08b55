// Writes a duration into a WebM recording. A recorder's WebM has no Duration element, which some
// decoders need; this adds one (or fills the one there) without re-encoding anything.
// The bytes are Matroska/EBML: element IDs and sizes are variable-length integers.

const kCluster = 0x1f43b675;
const kInfo = 0x1549a966;
const kSeekHead = 0x114d9b74;
const kCues = 0x1c53bb6b;
const kDuration = 0x4489;
const kSeek = 0x4dbb;
const kSeekPosition = 0x53ac;
// The Segment's ID.
const kSegmentIdBytes = [0x18, 0x53, 0x80, 0x67];
// Duration ID, size 4, then a 32-bit float.
const kInsertedLength = 7;

interface Vint {
  width: number;
  // The value bits (for an ID, the marker bit kept).
  value: number;
  // Every value bit is 1: a size of "unknown".
  unknown: boolean;
}

// The EBML integer at `at`, or null when it is malformed or runs past the data.
function readVint(bytes: Uint8Array, at: number, keepMarker: boolean): Vint | null {
  const first = bytes[at];
  if (first === undefined || first === 0) return null;
  const width = Math.clz32(first) - 23;
  if (at + width > bytes.length) return null;
  const mask = 0xff >> width;
  let value = keepMarker ? first : first & mask;
  let unknown = (first & mask) === mask;
  for (let i = 1; i < width; ++i) {
    const byte = bytes[at + i]!;
    value = value * 256 + byte;
    unknown &&= byte === 0xff;
  }
  return { width, value, unknown };
}

interface Element {
  id: number;
  start: number;
  sizeAt: number;
  size: Vint;
  dataStart: number;
  // Where its data ends, bounded by `limit`.
  dataEnd: number;
}

function readElement(bytes: Uint8Array, at: number, limit: number): Element | null {
  const id = readVint(bytes, at, true);
  if (!id || id.width > 4) return null;
  const sizeAt = at + id.width;
  const size = readVint(bytes, sizeAt, false);
  if (!size) return null;
  const dataStart = sizeAt + size.width;
  const dataEnd = size.unknown ? limit : Math.min(limit, dataStart + size.value);
  return { id: id.value, start: at, sizeAt, size, dataStart, dataEnd };
}

// The children of the data between `from` and `to`; stops at an unreadable header or after a
// child of unknown size.
function* children(bytes: Uint8Array, from: number, to: number): Generator<Element> {
  let at = from;
  while (at < to) {
    const element = readElement(bytes, at, to);
    if (!element) return;
    yield element;
    if (element.size.unknown) return;
    at = element.dataEnd;
  }
}

function findSegment(bytes: Uint8Array): number {
  for (let at = 0; at + kSegmentIdBytes.length <= bytes.length; ++at) {
    if (kSegmentIdBytes.every((byte, i) => bytes[at + i] === byte)) return at;
  }
  return -1;
}

// Writes an EBML size of `width` bytes at `at`; fails with `overflow` when the value needs more
// than the width's value bits (the all-ones value would read back as "unknown").
function writeSize(bytes: Uint8Array, at: number, width: number, value: number, overflow: string) {
  if (value >= 2 ** (7 * width) - 1) throw new Error(overflow);
  let rest = value;
  for (let i = width - 1; i >= 0; --i) {
    bytes[at + i] = rest % 256;
    rest = Math.floor(rest / 256);
  }
  bytes[at] = bytes[at]! | (0x80 >> (width - 1));
}

function readUnsigned(bytes: Uint8Array, from: number, to: number): number {
  let value = 0;
  for (let at = from; at < to; ++at) value = value * 256 + bytes[at]!;
  return value;
}

function writeUnsigned(bytes: Uint8Array, from: number, to: number, value: number, overflow: string) {
  if (value >= 2 ** (8 * (to - from))) throw new Error(overflow);
  let rest = value;
  for (let at = to - 1; at >= from; --at) {
    bytes[at] = rest % 256;
    rest = Math.floor(rest / 256);
  }
}

// The recording's bytes with its duration written as `ms` milliseconds; fails with a short
// reason when the layout is not one this can patch.
export function patchWebmBytes(bytes: Uint8Array, ms: number): Uint8Array {
  const segmentAt = findSegment(bytes);
  if (segmentAt < 0) throw new Error("not a webm segment");
  const segmentSize = readVint(bytes, segmentAt + 4, false);
  const segmentData = segmentAt + 4 + (segmentSize?.width ?? 0);
  if (!segmentSize || (!segmentSize.unknown && segmentData + segmentSize.value > bytes.length)) {
    throw new Error("bad segment header");
  }
  const segmentEnd = segmentSize.unknown ? bytes.length : segmentData + segmentSize.value;

  let info: Element | undefined;
  let seekHead: Element | undefined;
  for (const element of children(bytes, segmentData, segmentEnd)) {
    if (element.id === kCluster) break;
    if (element.id === kCues) throw new Error("cues layout unsupported");
    if (element.id === kInfo) info ??= element;
    if (element.id === kSeekHead) seekHead ??= element;
  }
  if (!info) throw new Error("no Info element");

  const value = Math.max(0, Math.round(ms));
  for (const child of children(bytes, info.dataStart, info.dataEnd)) {
    if (child.id !== kDuration) continue;
    const width = child.dataEnd - child.dataStart;
    if (child.size.unknown || child.size.value !== width || (width !== 4 && width !== 8)) {
      throw new Error("unexpected Duration width");
    }
    const copy = bytes.slice();
    const view = new DataView(copy.buffer, child.dataStart, width);
    if (width === 4) view.setFloat32(0, value);
    else view.setFloat64(0, value);
    return copy;
  }

  const insertAt = info.dataStart;
  const out = new Uint8Array(bytes.length + kInsertedLength);
  out.set(bytes.subarray(0, insertAt));
  out.set([0x44, 0x89, 0x84], insertAt);
  new DataView(out.buffer, insertAt + 3, 4).setFloat32(0, value);
  out.set(bytes.subarray(insertAt), insertAt + kInsertedLength);

  if (!info.size.unknown) {
    writeSize(out, info.sizeAt, info.size.width, info.size.value + kInsertedLength, "info size overflow");
  }
  if (seekHead) patchSeekPositions(out, seekHead, insertAt, segmentData);
  if (!segmentSize.unknown) {
    writeSize(
      out,
      segmentAt + 4,
      segmentSize.width,
      segmentSize.value + kInsertedLength,
      "segment size overflow",
    );
  }
  return out;
}

// Moves every SeekPosition that points at or after the insertion by the inserted length.
function patchSeekPositions(out: Uint8Array, seekHead: Element, insertAt: number, segmentData: number) {
  const shift = (at: number) => (at >= insertAt ? at + kInsertedLength : at);
  const from = shift(seekHead.dataStart);
  const to = shift(seekHead.dataEnd);
  const insertedAt = insertAt - segmentData;
  for (const seek of children(out, from, to)) {
    if (seek.id !== kSeek) continue;
    for (const field of children(out, seek.dataStart, seek.dataEnd)) {
      if (field.id !== kSeekPosition) continue;
      const position = readUnsigned(out, field.dataStart, field.dataEnd);
      if (position >= insertedAt) {
        writeUnsigned(
          out,
          field.dataStart,
          field.dataEnd,
          position + kInsertedLength,
          "seek position overflow",
        );
      }
    }
  }
}

// The recording with its duration written as `ms` milliseconds, as "audio/webm".
export async function patchWebmDuration(recording: Blob, ms: number): Promise<Blob> {
  const bytes = new Uint8Array(await recording.arrayBuffer());
  return new Blob([patchWebmBytes(bytes, ms) as BlobPart], { type: "audio/webm" });
}
