// Works out every color-mix(in srgb, ...) of a style sheet as plain rgba() colours, for the dark and the
// light appearance and, where the roles differ there, inside a paper surface. Only what this program's
// sheets write is understood: the mix is a whole declaration value, its colours are roles, hex colours or
// `transparent`, its share a role of the alpha group or a literal percentage. Anything else is an error,
// so a sheet cannot gain a mix that the fallback silently misses.
import { tokens, light } from './token-source.mjs';
import { plainRoles, derivedRoles, paperRoles, kindWords } from './role-source.mjs';

const raw = new Map(tokens.filter(([n]) => n !== '@light'));
const rawLight = new Map(light);
const roleToken = new Map();
for (const name of raw.keys()) {
  const role = kindWords.reduce((r, w) => (r === name && name.startsWith(w) ? name.slice(w.length) : r), name);
  if (plainRoles.includes(role)) roleToken.set(role, name);
}
const derived = new Map(derivedRoles);

function rawValue(token, mode) {
  if (mode.light && rawLight.has(token)) return rawLight.get(token);
  if (!raw.has(token)) throw new Error(`unknown token --fh-porterly-${token}`);
  return raw.get(token);
}

function roleValue(role, mode) {
  const paper = mode.paper && paperRoles.find(([r]) => r === role);
  if (paper) return roleValue(paper[1], { ...mode, paper: false });
  if (roleToken.has(role)) return rawValue(roleToken.get(role), mode);
  if (derived.has(role)) return term(derived.get(role), mode);
  throw new Error(`unknown role --daw-${role}`);
}

function term(text, mode) {
  const t = text.trim();
  let m = /^var\(--daw-([a-z0-9-]+)\)$/.exec(t);
  if (m) return roleValue(m[1], mode);
  m = /^var\(--fh-porterly-([a-z0-9-]+)\)$/.exec(t);
  if (m) return rawValue(m[1], mode);
  return t;
}

function parseColor(text) {
  if (text === 'transparent') return [0, 0, 0, 0];
  const m = /^#([0-9a-f]{6})([0-9a-f]{2})?$/i.exec(text);
  if (!m) throw new Error(`not a colour: ${text}`);
  const n = parseInt(m[1], 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255, m[2] ? parseInt(m[2], 16) / 255 : 1];
}

function parseShare(text, mode) {
  const m = /^var\(--daw-(alpha-[a-z-]+)\)$/.exec(text.trim());
  if (m) return Number(roleValue(m[1], mode)) / 100;
  const p = /^(\d+(?:\.\d+)?)%$/.exec(text.trim());
  if (p) return Number(p[1]) / 100;
  throw new Error(`not a share: ${text}`);
}

// Splits "a b, c" at top-level commas.
function splitArgs(text) {
  const out = [];
  let depth = 0, start = 0;
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '(') depth++;
    else if (text[i] === ')') depth--;
    else if (text[i] === ',' && depth === 0) { out.push(text.slice(start, i).trim()); start = i + 1; }
  }
  out.push(text.slice(start).trim());
  return out;
}

// One side of a mix: "<colour> [<share>]".
function side(text, mode) {
  const m = /^(var\([^)]*\)|#[0-9a-f]+|transparent)(?:\s+(.+))?$/i.exec(text);
  if (!m) throw new Error(`cannot read mix side: ${text}`);
  return { color: parseColor(term(m[1], mode)), share: m[2] === undefined ? null : parseShare(m[2], mode) };
}

// Mixes in sRGB with premultiplied alpha, as CSS Color 5 does.
export function mix(value, mode) {
  const m = /^color-mix\(in srgb,(.*)\)$/s.exec(value.trim());
  if (!m) throw new Error(`color-mix must be the whole value: ${value}`);
  const [a, b] = splitArgs(m[1]).map((s) => side(s, mode));
  let pa = a.share, pb = b.share;
  if (pa === null && pb === null) { pa = 0.5; pb = 0.5; } else if (pa === null) pa = 1 - pb; else if (pb === null) pb = 1 - pa;
  const alpha = a.color[3] * pa + b.color[3] * pb;
  if (alpha === 0) return 'rgba(0, 0, 0, 0)';
  const ch = (i) => Math.round((a.color[i] * a.color[3] * pa + b.color[i] * b.color[3] * pb) / alpha);
  const al = Math.round(alpha * 1000) / 1000;
  return `rgba(${ch(0)}, ${ch(1)}, ${ch(2)}, ${al})`;
}

// The flat rules of a sheet: [{selector, declarations: [[property, value]]}]; at-rule blocks are skipped
// but must hold no mix.
function rules(css) {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '');
  const out = [];
  let i = 0;
  while (i < text.length) {
    const open = text.indexOf('{', i);
    if (open < 0) break;
    const selector = text.slice(i, open).trim().replace(/\s*,\s*/g, ', ').replace(/\s+/g, ' ');
    let depth = 1, j = open + 1;
    while (j < text.length && depth > 0) { if (text[j] === '{') depth++; else if (text[j] === '}') depth--; j++; }
    const body = text.slice(open + 1, j - 1);
    if (selector.startsWith('@')) {
      if (body.includes('color-mix(')) throw new Error(`color-mix inside ${selector} is not worked out`);
    } else {
      const declarations = splitDeclarations(body);
      out.push({ selector, declarations });
    }
    i = j;
  }
  return out;
}

function splitDeclarations(body) {
  const out = [];
  let depth = 0, start = 0;
  for (let i = 0; i <= body.length; i++) {
    const c = body[i];
    if (c === '(') depth++;
    else if (c === ')') depth--;
    else if ((c === ';' || i === body.length) && depth === 0) {
      const d = body.slice(start, i).trim();
      start = i + 1;
      if (!d) continue;
      const colon = d.indexOf(':');
      out.push([d.slice(0, colon).trim(), d.slice(colon + 1).trim().replace(/\s*!important$/, '')]);
    }
  }
  return out;
}

function block(list, mode, indent) {
  const lines = [];
  for (const { selector, declarations } of list) {
    const mixes = declarations.filter(([, v]) => v.includes('color-mix('));
    if (!mixes.length) continue;
    lines.push(`${indent}${selector} {`);
    for (const [p, v] of mixes) lines.push(`${indent}  ${p}: ${mix(v, mode)};`);
    lines.push(`${indent}}`);
    // Paper re-maps roles; where that changes a mix, say it again inside paper.
    const paperMixes = mixes.filter(([, v]) => mix(v, { ...mode, paper: true }) !== mix(v, mode));
    if (paperMixes.length && !selector.includes('.paper-surface')) {
      const scoped = selector.split(',').map((s) => `.paper-surface ${s.trim()}`).join(', ');
      lines.push(`${indent}${scoped} {`);
      for (const [p, v] of paperMixes) lines.push(`${indent}  ${p}: ${mix(v, { ...mode, paper: true })};`);
      lines.push(`${indent}}`);
    }
  }
  return lines.join('\n');
}

export function fallbackSheet(css) {
  const list = rules(css);
  return `@supports not (color: color-mix(in srgb, red, blue)) {\n${block(list, { light: false }, '  ')}\n\n` +
    `  @media (prefers-color-scheme: light) {\n${block(list, { light: true }, '    ')}\n  }\n}\n`;
}
