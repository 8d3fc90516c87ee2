#!/usr/bin/env node
// Draws the opening island's soil maps: a colour map (1024 x 1024) and its relief (512 x 512), both
// tiling seamlessly, as lossy WebP. The relief is periodic fractal noise plus scattered pebbles; the
// colour follows it (darker in hollows, lighter on crests) with fine grain. Needs cwebp (apt: webp).
import { writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const out = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'dist-ui', 'visuals', 'materials');

// A small deterministic generator, so the maps are the same at every run.
function random(seed) {
  let s = seed >>> 0;
  return () => { s = (s + 0x6d2b79f5) >>> 0; let t = s; t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61); return ((t ^ (t >>> 14)) >>> 0) / 4294967296; };
}

// Value noise on a lattice of `cells` that wraps, so the result tiles.
function periodicNoise(cells, rand) {
  const grid = Float32Array.from({ length: cells * cells }, rand);
  const smooth = (t) => t * t * (3 - 2 * t);
  return (u, v) => {
    const x = u * cells, y = v * cells;
    const x0 = Math.floor(x), y0 = Math.floor(y), fx = smooth(x - x0), fy = smooth(y - y0);
    const at = (i, j) => grid[((j % cells + cells) % cells) * cells + ((i % cells + cells) % cells)];
    const top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
    const bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
    return top * (1 - fy) + bottom * fy;
  };
}

function heightField(rand) {
  const octaves = [4, 8, 16, 32, 64, 128].map((cells) => periodicNoise(cells, rand));
  const pebbles = Array.from({ length: 260 }, () => ({ x: rand(), y: rand(), r: 0.004 + rand() * 0.012 }));
  return (u, v) => {
    let h = 0, amp = 0.5;
    for (const octave of octaves) { h += octave(u, v) * amp; amp *= 0.55; }
    for (const p of pebbles) {
      let dx = Math.abs(u - p.x), dy = Math.abs(v - p.y);
      dx = Math.min(dx, 1 - dx); dy = Math.min(dy, 1 - dy);
      const d = Math.hypot(dx, dy) / p.r;
      if (d < 1) h += 0.25 * Math.sqrt(1 - d * d);
    }
    return Math.min(1, h);
  };
}

function writeWebp(name, size, pixel, quality) {
  const header = Buffer.from(`P6\n${size} ${size}\n255\n`, 'ascii');
  const body = Buffer.alloc(size * size * 3);
  for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) body.set(pixel(x / size, y / size), (y * size + x) * 3);
  const dir = mkdtempSync(join(tmpdir(), 'soil-'));
  const ppm = join(dir, `${name}.ppm`);
  writeFileSync(ppm, Buffer.concat([header, body]));
  execFileSync('cwebp', ['-quiet', '-q', String(quality), ppm, '-o', join(out, `${name}.webp`)]);
  rmSync(dir, { recursive: true });
}

const height = heightField(random(20240305));
const grain = periodicNoise(512, random(7));
const clamp = (v) => Math.max(0, Math.min(255, Math.round(v)));
writeWebp('soil-color', 1024, (u, v) => {
  const h = height(u, v), g = grain(u, v) - 0.5;
  const shade = 0.55 + h * 0.7 + g * 0.25;
  return [clamp(92 * shade), clamp(70 * shade), clamp(50 * shade)];
}, 82);
writeWebp('soil-height', 512, (u, v) => { const h = clamp(height(u, v) * 255); return [h, h, h]; }, 80);
