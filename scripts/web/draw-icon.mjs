#!/usr/bin/env node
// Draws dist-ui/porterly-icon.png (256 x 256 RGBA): an ivory folder in front on the left, a slate-blue
// folder behind on the right, and three brass blocks flying from the ivory folder to the blue one.
// Shapes are rounded boxes, each with a darker body offset below it for depth, sampled 4 x 4 per pixel.
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const size = 256;
const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));

// Signed distance to a box centred at (cx, cy) with half sizes (hw, hh), corner radius r, turned by a.
function roundedBox(cx, cy, hw, hh, r, a = 0) {
  const c = Math.cos(a), s = Math.sin(a);
  return (x, y) => {
    const dx = (x - cx) * c + (y - cy) * s, dy = -(x - cx) * s + (y - cy) * c;
    const qx = Math.abs(dx) - hw + r, qy = Math.abs(dy) - hh + r;
    return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - r;
  };
}
const union = (...fs) => (x, y) => Math.min(...fs.map((f) => f(x, y)));

// A folder: a body and a tab at its top left; `depth` pixels of darker side below and right.
function folder(x, y, w, h, face, side, depth) {
  const shape = (ox, oy) => union(
    roundedBox(x + w / 2 + ox, y + h / 2 + oy, w / 2, h / 2, 18),
    roundedBox(x + w * 0.22 + ox, y - 8 + oy, w * 0.22, 16, 10));
  return [
    { sdf: shape(depth, depth), color: hex(side) },
    { sdf: shape(0, 0), color: hex(face) },
    { sdf: roundedBox(x + w / 2, y + 14, w / 2 - 10, 4, 4), color: hex(side), alpha: 0.35 },
  ];
}
function block(cx, cy, s, a) {
  return [
    { sdf: roundedBox(cx + 3, cy + 4, s, s, 5, a), color: hex('#9e8858') },
    { sdf: roundedBox(cx, cy, s, s, 5, a), color: hex('#cbb078') },
    { sdf: roundedBox(cx - s * 0.25, cy - s * 0.3, s * 0.45, s * 0.25, 3, a), color: hex('#e0c98f'), alpha: 0.8 },
  ];
}

const layers = [
  ...folder(118, 58, 112, 88, '#486c7c', '#2f4c58', 8),
  ...folder(24, 116, 128, 104, '#e7e4d7', '#95a1a6', 9),
  ...block(120, 118, 12, 0.35),
  ...block(150, 92, 10, 0.6),
  ...block(176, 70, 8, 0.85),
];

const pixels = Buffer.alloc(size * size * 4);
const n = 4;
for (let y = 0; y < size; y++) {
  for (let x = 0; x < size; x++) {
    let r = 0, g = 0, b = 0, a = 0;
    for (let sy = 0; sy < n; sy++) {
      for (let sx = 0; sx < n; sx++) {
        const px = x + (sx + 0.5) / n, py = y + (sy + 0.5) / n;
        // Paint layers back to front with "over".
        let cr = 0, cg = 0, cb = 0, ca = 0;
        for (const layer of layers) {
          if (layer.sdf(px, py) > 0) continue;
          const la = layer.alpha ?? 1;
          cr = layer.color[0] * la + cr * (1 - la);
          cg = layer.color[1] * la + cg * (1 - la);
          cb = layer.color[2] * la + cb * (1 - la);
          ca = la + ca * (1 - la);
        }
        r += cr; g += cg; b += cb; a += ca;
      }
    }
    const i = (y * size + x) * 4, k = n * n;
    // Colours were accumulated premultiplied; undo it for PNG's straight alpha.
    pixels[i] = a ? Math.round(r / a) : 0;
    pixels[i + 1] = a ? Math.round(g / a) : 0;
    pixels[i + 2] = a ? Math.round(b / a) : 0;
    pixels[i + 3] = Math.round((a / k) * 255);
  }
}

function crc32(buf) {
  let c, crc = 0xffffffff;
  for (const byte of buf) {
    c = (crc ^ byte) & 0xff;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crc = (crc >>> 8) ^ c;
  }
  return (crc ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}
const header = Buffer.alloc(13);
header.writeUInt32BE(size, 0);
header.writeUInt32BE(size, 4);
header.set([8, 6, 0, 0, 0], 8); // 8-bit RGBA, no interlace
const rows = Buffer.alloc(size * (size * 4 + 1));
for (let y = 0; y < size; y++) pixels.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
const png = Buffer.concat([
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  chunk('IHDR', header), chunk('IDAT', deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0)),
]);
writeFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'dist-ui', 'porterly-icon.png'), png);
