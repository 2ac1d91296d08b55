// Draws the application picture (512 x 512 RGBA PNG): a green rounded square
// with a white "Q". Run once: node scripts/make-icon.mjs src/assets/icon.png
import { writeFileSync } from "node:fs";
import { deflateSync } from "node:zlib";

const size = 512;
const green = [0x24, 0x70, 0x47];
const pixels = Buffer.alloc(size * size * 4);

function coverage(x, y) {
  // Rounded square with corner radius 112, anti-aliased by 4x4 supersampling.
  let inside = 0;
  let mark = 0;
  for (let sy = 0; sy < 4; sy++) {
    for (let sx = 0; sx < 4; sx++) {
      const px = x + (sx + 0.5) / 4;
      const py = y + (sy + 0.5) / 4;
      const r = 112;
      const cx = Math.min(Math.max(px, r), size - r);
      const cy = Math.min(Math.max(py, r), size - r);
      if (Math.hypot(px - cx, py - cy) > r) continue;
      inside++;
      const d = Math.hypot(px - 256, py - 244);
      const ring = d > 104 && d < 152;
      // The tail: a thick stroke from the ring towards the lower right.
      const t = ((px - 300) * 0.7071 + (py - 300) * 0.7071) / 1;
      const n = Math.abs((px - 300) * 0.7071 - (py - 300) * 0.7071);
      const tail = t > 0 && t < 110 && n < 24;
      if (ring || tail) mark++;
    }
  }
  return [inside / 16, mark / 16];
}

for (let y = 0; y < size; y++) {
  for (let x = 0; x < size; x++) {
    const [alpha, white] = coverage(x, y);
    const i = (y * size + x) * 4;
    const w = alpha > 0 ? white / alpha : 0;
    for (let c = 0; c < 3; c++) pixels[i + c] = Math.round(green[c] * (1 - w) + 255 * w);
    pixels[i + 3] = Math.round(alpha * 255);
  }
}

const raw = Buffer.alloc(size * (size * 4 + 1));
for (let y = 0; y < size; y++) {
  raw[y * (size * 4 + 1)] = 0;
  pixels.copy(raw, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
const header = Buffer.alloc(13);
header.writeUInt32BE(size, 0);
header.writeUInt32BE(size, 4);
header[8] = 8;
header[9] = 6;
const png = Buffer.concat([
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  chunk("IHDR", header),
  chunk("IDAT", deflateSync(raw, { level: 9 })),
  chunk("IEND", Buffer.alloc(0)),
]);
writeFileSync(process.argv[2] ?? "icon.png", png);
