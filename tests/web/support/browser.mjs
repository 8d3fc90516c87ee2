// Opens the embedded pages in Debian's Chromium, served from dist-ui under the same content security
// policy as the window, and collects every console error, page error and policy violation.
import { readFile } from 'node:fs/promises';
import { extname, join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const uiRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'dist-ui');
export const origin = 'http://porterly.localhost';

export const policy = [
  "default-src 'self'", "script-src 'self'", "style-src 'self'", 'connect-src ipc: http://ipc.localhost',
  "img-src 'self' data:", "object-src 'none'", "base-uri 'self'", "form-action 'none'", "frame-src 'self'",
].join('; ');

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png',
  '.webp': 'image/webp', '.json': 'application/json',
};

export async function launch() {
  return chromium.launch({
    executablePath: process.env.PORTERLY_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

// A page of dist-ui with problem collection. `options.context` goes to newContext (viewport, colour scheme).
// `options.extra` maps a path to text served instead of (or beside) the embedded files.
export async function openPage(browser, path, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1060, height: 790 }, ...options.context });
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  await page.exposeFunction('__reportViolation', (text) => problems.push(`policy: ${text}`));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation',
      (e) => window.__reportViolation(`${e.violatedDirective} ${e.blockedURI}`));
  });
  if (options.init) await page.addInitScript(options.init.script ?? options.init, options.init.arg);
  await context.route(`${origin}/**`, async (route) => {
    const url = new URL(route.request().url());
    const rel = decodeURIComponent(url.pathname).replace(/^\/+/, '') || 'index.html';
    if (options.extra && rel in options.extra) {
      return route.fulfill({ status: 200, contentType: types[extname(rel)] ?? 'text/plain',
        body: options.extra[rel], headers: { 'content-security-policy': policy } });
    }
    try {
      const body = await readFile(join(uiRoot, rel));
      const headers = extname(rel) === '.html' ? { 'content-security-policy': policy } : {};
      await route.fulfill({ status: 200, contentType: types[extname(rel)] ?? 'application/octet-stream', body, headers });
    } catch {
      await route.fulfill({ status: 404, body: 'missing' });
    }
  });
  await page.goto(`${origin}/${path}`);
  return { page, context, problems };
}
