// The style sheets in a real browser: breakpoints, both appearances, forced colours, reduced motion, the
// embedded faces, and the generated colour fallbacks checked against the engine's own color-mix().
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch, openPage, uiRoot } from './support/browser.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const rgb = (hex) => `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ')})`;

// The main page's markup and sheets without its scripts: what the sheets alone do.
const markup = readFileSync(join(uiRoot, 'index.html'), 'utf8').replace(/<script[^>]*><\/script>\n/g, '');

async function styles(width, scheme, extra = {}) {
  const opened = await openPage(browser, 'index.html', {
    context: { viewport: { width, height: 790 }, colorScheme: scheme, ...extra },
    extra: { 'index.html': markup },
  });
  // No scripts run here, so nothing uncovers the workspace: do it as the opening would.
  await opened.page.evaluate(() => document.documentElement.classList.remove('intro-pending'));
  return opened;
}

const read = (page, selector, property) =>
  page.$eval(selector, (el, p) => getComputedStyle(el).getPropertyValue(p), property);

test('the generated sheets are what the token source gives', () => {
  execFileSync('node', [join(uiRoot, '..', 'scripts', 'web', 'generate-styles.mjs'), '--check']);
  const raw = readFileSync(join(uiRoot, 'generated', 'porterly-tokens.css'), 'utf8');
  assert.equal(raw.match(/^\s+--fh-porterly-[a-z0-9-]+:/gm).length, 471);
  const roles = readFileSync(join(uiRoot, 'tokens.css'), 'utf8').split('.paper-surface')[0];
  assert.equal(roles.match(/^\s+--daw-[a-z0-9-]+:/gm).length, 301);
});

for (const scheme of ['dark', 'light']) {
  const canvas = scheme === 'dark' ? '#172126' : '#e7e4d7';
  const keyOutside = scheme === 'dark' ? '#e7e4d7' : '#486c7c';
  const keyOnPaper = scheme === 'dark' ? '#172126' : '#486c7c';
  const paperInk = scheme === 'dark' ? '#111a1f' : '#172126';

  test(`${scheme} appearance paints the roles of its tokens`, async () => {
    const { page, context, problems } = await styles(1060, scheme);
    try {
      assert.equal(await read(page, 'body', 'background-color'), rgb(canvas));
      assert.equal(await read(page, 'html', 'background-color'), rgb(scheme === 'dark' ? '#172126' : '#e4e4dd'));
      // Keys draw in ivory or slate outside paper, in mineral slate on it; focus rings in paper ink there.
      assert.match(await read(page, '#review', 'background-image'), new RegExp(`^linear-gradient\\(${rgb(keyOutside).replace(/[()]/g, '\\$&')}`));
      assert.match(await read(page, '#browse-source', 'background-image'), new RegExp(`^linear-gradient\\(${rgb(keyOnPaper).replace(/[()]/g, '\\$&')}`));
      await page.focus('#browse-source');
      assert.equal(await read(page, '#browse-source', 'outline-color'), rgb(paperInk));
      assert.equal(await read(page, '.handoff-pair', 'background-color'), rgb(scheme === 'dark' ? '#e7e4d7' : '#f4f0e4'));
      // Sizes come through the adapter's units.
      assert.equal(await read(page, 'label[for="direction"]', 'margin-bottom'), '8px');
      assert.equal(await read(page, '.status-title', 'font-size'), '20px');
      assert.equal(await read(page, '#convert', 'min-height'), '64px');
      assert.equal(await read(page, '#review', 'border-radius'), '12px');
      // Every weight is 400, even where a rule asks for strong.
      assert.equal(await read(page, '#source-name', 'font-weight'), '400');
      assert.equal(await read(page, 'h1', 'font-family').then((f) => f.split(',')[0].trim().replace(/"/g, '')), 'PorterlyDisplay');
      assert.deepEqual(problems, []);
    } finally { await context.close(); }
  });

  test(`${scheme}: every color-mix fallback equals the engine's own mix`, async () => {
    const { page, context, problems } = await styles(1060, scheme);
    try {
      const sheet = readFileSync(join(uiRoot, 'generated', 'color-mix-fallbacks.css'), 'utf8');
      const [darkPart, lightPart] = sheet.split('@media (prefers-color-scheme: light)');
      const part = scheme === 'dark' ? darkPart : lightPart;
      const pairs = [...part.matchAll(/([^{}]+)\{([^{}]+)\}/g)].flatMap(([, selector, body]) =>
        [...body.matchAll(/(--daw-c-[a-z-]+|border-color):\s*(rgba\([^)]+\))/g)]
          .map(([, prop, value]) => ({ paper: selector.includes('.paper-surface'), prop, value })));
      assert.ok(pairs.length >= 10);
      for (const { paper, prop, value } of pairs) {
        if (!prop.startsWith('--')) continue;
        const got = await page.evaluate(({ paper: onPaper, prop: p }) => {
          const host = document.createElement('div');
          if (onPaper) host.className = 'paper-surface';
          const key = document.createElement('button');
          key.dataset.control = 'key';
          key.style.color = `var(${p})`;
          host.append(key);
          document.body.append(host);
          const colour = getComputedStyle(key).color;
          host.remove();
          return colour;
        }, { paper, prop });
        const nums = (s) => s.match(/[\d.]+/g).map(Number);
        const want = nums(value), have = nums(got.replace(/^color\(srgb/, ''));
        const haveRgb = got.startsWith('color(') ? have.slice(0, 3).map((v) => v * 255) : have.slice(0, 3);
        const haveAlpha = have.length > 3 ? have[3] : 1;
        haveRgb.forEach((v, i) => assert.ok(Math.abs(v - want[i]) <= 1, `${prop}${paper ? ' on paper' : ''}: ${got} vs ${value}`));
        assert.ok(Math.abs(haveAlpha - (want[3] ?? 1)) <= 0.01, `${prop} alpha: ${got} vs ${value}`);
      }
      assert.deepEqual(problems, []);
    } finally { await context.close(); }
  });
}

test('breakpoints: full above 1050, compact to 701, stacked at 700 and below', async () => {
  const cases = [
    { width: 1051, workspaceColumns: 2, pairColumns: 2, reviewColumns: 3 },
    { width: 1050, workspaceColumns: 1, pairColumns: 2, reviewColumns: 2 },
    { width: 701, workspaceColumns: 1, pairColumns: 2, reviewColumns: 2 },
    { width: 700, workspaceColumns: 1, pairColumns: 1, reviewColumns: 0 },
    { width: 480, workspaceColumns: 1, pairColumns: 1, reviewColumns: 0 },
  ];
  for (const c of cases) {
    const { page, context, problems } = await styles(c.width, 'dark');
    try {
      const columns = (sel) => page.$eval(sel, (el) => {
        const s = getComputedStyle(el);
        return s.display === 'grid' ? s.gridTemplateColumns.split(' ').length : 0;
      });
      await page.evaluate(() => { document.getElementById('review-view').hidden = false; });
      assert.equal(await columns('.workspace'), c.workspaceColumns, `workspace at ${c.width}`);
      assert.equal(await columns('.handoff-pair'), c.pairColumns, `source and destination at ${c.width}`);
      assert.equal(await columns('.review-workbench'), c.reviewColumns, `review at ${c.width}`);
      assert.deepEqual(problems, []);
    } finally { await context.close(); }
  }
});

test('forced colours draw keys in system colours; reduced motion switches transitions off', async () => {
  const forced = await styles(1060, 'dark', { forcedColors: 'active' });
  try {
    const shadow = await read(forced.page, '#review', 'box-shadow');
    assert.equal(shadow, 'none');
    assert.notEqual(await read(forced.page, '#review', 'border-top-style'), 'none');
    assert.deepEqual(forced.problems, []);
  } finally { await forced.context.close(); }

  const still = await styles(1060, 'dark', { reducedMotion: 'reduce' });
  try {
    assert.equal(await read(still.page, '#review', 'transition-duration'), '0s');
    assert.equal(await read(still.page, '.review-rail', 'transition-duration'), '0s');
    assert.deepEqual(still.problems, []);
  } finally { await still.context.close(); }
});

test('the embedded faces register and load; a missing table falls back and says so', async () => {
  const page = (withTable) => `<!doctype html><html><head>
    <link rel="stylesheet" href="generated/porterly-tokens.css"><link rel="stylesheet" href="tokens.css">
    <link rel="stylesheet" href="typography.css"><script defer src="fact-log.js"></script>
    ${withTable ? '<script defer src="generated/font-data.js"></script>' : ''}
    <script defer src="font-load.js"></script></head><body><p>Porterly</p></body></html>`;
  const log = `window.facts = []; window.degraded = [];
    document.addEventListener('boot-fact', (e) => window.facts.push(e.detail));
    window.failures = { degrade: (feature, error) => window.degraded.push(feature + ': ' + error.message) };`;
  for (const withTable of [true, false]) {
    const { page: p, context, problems } = await openPage(browser, 'fonts.html', {
      extra: { 'fonts.html': page(withTable), 'fact-log.js': log },
    });
    try {
      await p.waitForFunction(() => window.facts.length > 0);
      const facts = await p.evaluate(() => window.facts);
      if (withTable) {
        assert.deepEqual(facts, [{ name: 'font-fallback', value: 'loaded' }]);
        assert.ok(await p.evaluate(() => document.fonts.check('16px PorterlyContent') && document.fonts.check('16px PorterlyDisplay')));
        const families = await p.evaluate(() => [...document.fonts].map((f) => `${f.family}/${f.status}/${f.weight}`));
        assert.deepEqual(families.sort(), ['PorterlyContent/loaded/normal', 'PorterlyDisplay/loaded/normal']);
      } else {
        assert.deepEqual(facts, [{ name: 'font-fallback', value: 'failed' }]);
        await p.waitForFunction(() => window.degraded.length > 0);
        assert.deepEqual(await p.evaluate(() => window.degraded), ['load a font: the embedded fonts are not available']);
      }
      assert.deepEqual(problems, []);
    } finally { await context.close(); }
  }
});
