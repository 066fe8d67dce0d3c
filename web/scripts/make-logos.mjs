// Draws the connector logos into public/logos/: one 64 x 64 PNG per connector name, a rounded tile in a
// colour derived from the name with the name's initials in block letters. Node built-ins only, so the
// pictures can be redrawn anywhere: `node scripts/make-logos.mjs` from web/.
import { mkdirSync, writeFileSync } from "node:fs";
import { deflateSync } from "node:zlib";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const LOGO_NAMES = [
  "airtable",
  "alphavantage",
  "amplitude",
  "apify",
  "apollo_graphos",
  "apollo_io",
  "arxiv",
  "asana",
  "atlassian",
  "attio",
  "blockscout",
  "canva",
  "clerk_docs",
  "clickup",
  "clinicaltrials",
  "close",
  "cloudflare_docs",
  "cloudinary",
  "context7",
  "dannet",
  "dice",
  "eurostat",
  "exa",
  "exchange_rates",
  "fathom",
  "gcal",
  "gcalendar",
  "gdocs",
  "github",
  "gitlab",
  "globalping",
  "grafana",
  "gsheets",
  "gslides",
  "guru",
  "haveibeenpwned",
  "honeycomb",
  "imf",
  "intercom",
  "linear",
  "mermaid",
  "microsoft_learn",
  "miro",
  "monday",
  "national_parks",
  "neon",
  "noaa_marine",
  "notion",
  "openfda",
  "pandadoc",
  "posthog",
  "postman",
  "pyth",
  "redpanda_docs",
  "robtex",
  "sanity",
  "scite",
  "searchcode",
  "sentry",
  "stripe",
  "supabase",
  "tavily",
  "taxact",
  "todoist",
  "webflow",
  "workos",
  "zapier",
];

// Names that show another name's picture; their files hold the very same bytes.
export const SHARED_PICTURES = { gcalendar: "gcal" };

const SIZE = 64;
const SAMPLES = 4; // per axis, for smooth tile corners
const RADIUS = 14;

// 5 x 7 block letters.
const GLYPHS = {
  A: [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
  B: ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
  C: [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
  D: ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
  E: ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
  F: ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
  G: [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
  H: ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
  I: [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
  J: ["..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."],
  K: ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
  L: ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
  M: ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
  N: ["#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"],
  O: [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
  P: ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
  Q: [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
  R: ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
  S: [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
  T: ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
  U: ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
  V: ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
  W: ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."],
  X: ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
  Y: ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
  Z: ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
};

// One initial for a one-word name, the first two words' initials otherwise.
export function initials(name) {
  const words = name.split("_").filter(Boolean);
  return (words.length > 1 ? words[0][0] + words[1][0] : words[0][0]).toUpperCase();
}

function fnv1a(text) {
  let hash = 0x811c9dc5;
  for (const byte of Buffer.from(text, "utf8")) hash = Math.imul(hash ^ byte, 0x01000193) >>> 0;
  return hash;
}

function hslToRgb(h, s, l) {
  const k = (n) => (n + h / 30) % 12;
  const a = s * Math.min(l, 1 - l);
  const f = (n) => l - a * Math.max(-1, Math.min(k(n) - 3, Math.min(9 - k(n), 1)));
  return [f(0), f(8), f(4)].map((v) => Math.round(v * 255));
}

// A mid-dark colour per name, so white letters stay readable on every tile.
export function tileColour(name) {
  const hash = fnv1a(name);
  return { hue: hash % 360, saturation: 0.5 + ((hash >>> 9) % 25) / 100, lightness: 0.36 + ((hash >>> 17) % 10) / 100 };
}

function insideRoundedTile(x, y) {
  const cx = Math.min(Math.max(x, RADIUS), SIZE - RADIUS);
  const cy = Math.min(Math.max(y, RADIUS), SIZE - RADIUS);
  return (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS ** 2;
}

function letterMask(text) {
  const mask = new Uint8Array(SIZE * SIZE);
  const scale = text.length === 1 ? 6 : 4;
  const gap = scale;
  const width = text.length * 5 * scale + (text.length - 1) * gap;
  const left = Math.round((SIZE - width) / 2);
  const top = Math.round((SIZE - 7 * scale) / 2);
  [...text].forEach((letter, index) => {
    const rows = GLYPHS[letter];
    if (!rows) throw new Error(`no glyph for ${letter}`);
    const x0 = left + index * (5 * scale + gap);
    rows.forEach((row, gy) =>
      [...row].forEach((cell, gx) => {
        if (cell !== "#") return;
        for (let y = 0; y < scale; y++)
          for (let x = 0; x < scale; x++) mask[(top + gy * scale + y) * SIZE + x0 + gx * scale + x] = 1;
      }),
    );
  });
  return mask;
}

export function drawLogo(name) {
  const { hue, saturation, lightness } = tileColour(name);
  const letters = letterMask(initials(name));
  const pixels = Buffer.alloc(SIZE * SIZE * 4);
  for (let y = 0; y < SIZE; y++) {
    // A little lighter at the top than at the bottom.
    const [r, g, b] = hslToRgb(hue, saturation, lightness + 0.06 * (1 - y / (SIZE - 1)));
    for (let x = 0; x < SIZE; x++) {
      let covered = 0;
      for (let sy = 0; sy < SAMPLES; sy++)
        for (let sx = 0; sx < SAMPLES; sx++)
          if (insideRoundedTile(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES)) covered++;
      const white = letters[y * SIZE + x] === 1;
      const at = (y * SIZE + x) * 4;
      pixels[at] = white ? 255 : r;
      pixels[at + 1] = white ? 255 : g;
      pixels[at + 2] = white ? 255 : b;
      pixels[at + 3] = Math.round((255 * covered) / (SAMPLES * SAMPLES));
    }
  }
  return encodePng(SIZE, SIZE, pixels);
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const typed = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(typed));
  return Buffer.concat([length, typed, crc]);
}

// 8-bit RGBA, no interlace; every row with filter type 0.
export function encodePng(width, height, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) rgba.copy(rows, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

function main() {
  const outDir = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "public", "logos");
  mkdirSync(outDir, { recursive: true });
  const drawn = new Map();
  for (const name of LOGO_NAMES) {
    const source = SHARED_PICTURES[name] ?? name;
    if (!drawn.has(source)) drawn.set(source, drawLogo(source));
    writeFileSync(path.join(outDir, `${name}.png`), drawn.get(source));
  }
  console.log(`wrote ${LOGO_NAMES.length} logos to ${outDir}`);
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) main();
