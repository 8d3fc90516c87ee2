// The bridge and the job cycle in Chromium, against a stand-in host that answers from a table: a job
// started and polled to its end, a cancel, a failed poll, refusals of each shape, and no host at all.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage } from './support/browser.mjs';
import { standInHost, hostCalls, setHostAnswers } from './support/stand-in-host.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// A page with the real bridge, failure reporter and job cycle, and a view that records what it is told.
const harness = `<!doctype html><html><head>
  <script type="module" src="advice.js"></script><script type="module" src="desktop-bridge.js"></script>
  <script type="module" src="failures.js"></script><script type="module" src="cycle-harness.js"></script>
  </head><body><button id="recovery-copy-details" hidden></button><p id="recovery-copy-note"></p></body></html>`;
const harnessModule = `
  import { advice } from './advice.js';
  import { failures } from './failures.js';
  import { port } from './bridge-port.js';
  import { createJobCycle } from './job-cycle.js';
  import { createShowError } from './recovery-flows.js';
  const log = window.shown = [];
  const views = {
    show: (name) => log.push(['show', name]),
    status: (title, detail, tone) => log.push(['status', title, detail, tone]),
    recovery: (operation, item, detail, next) => log.push(['recovery', operation, item, detail, next]),
  };
  const showError = createShowError({ views, failures, texts: advice, log: () => {} });
  window.cycle = createJobCycle({
    port, texts: advice, views,
    result: { clear: () => log.push(['clear']), showReply: (id, canReturn, view) => {
      if (view && view.kind === 'broken') throw advice.fail(advice.unknownResultKind(), 'unknown result kind');
      log.push(['reply', id, canReturn, view]);
    } },
    sequence: { begin: () => log.push(['begin']), abort: () => log.push(['abort']), finished: async () => {} },
    refresh: () => {}, loadHistory: async () => { await port.history(); log.push(['history']); },
    checkSavedJob: (id) => log.push(['checkSaved', id]), showError,
  });
  window.ready = true;`;

async function open(table) {
  const opened = await openPage(browser, 'harness.html', {
    init: table === null ? undefined : standInHost(table),
    extra: { 'harness.html': harness, 'cycle-harness.js': harnessModule },
  });
  await opened.page.waitForFunction(() => window.ready === true);
  return opened;
}
const shown = (page) => page.evaluate(() => window.shown);
const waitShown = (page, kind, title) => page.waitForFunction(([k, t]) =>
  window.shown.some((e) => e[0] === k && (t === null || e[1] === t)), [kind, title ?? null]);
const history = { value: { groups: [], summary: 'No conversions yet', attention: 0, unfinished: 0, clear: null } };
const result = { kind: 'result', headline: 'Converted', detail: 'All kept.', tone: 'complete', path: '/out/x', details: [] };

test('a job is started, polled every 250 ms after each answer, and its result shown', async () => {
  const { page, context, problems } = await open({
    start_job: { value: 'job-1' },
    job_state: [{ value: { phase: 'running', id: 'job-1', cancel_requested: false } },
      { value: { phase: 'running', id: 'other', cancel_requested: false } },
      { value: { phase: 'finished', id: 'job-1', can_return: true, view: result } }],
    history,
  });
  try {
    await page.evaluate(() => window.cycle.press({ kind: 'inspect', source: '/p.rpp' }));
    await waitShown(page, 'history');
    const calls = await hostCalls(page);
    assert.deepEqual(calls.map((c) => c.command), ['start_job', 'job_state', 'job_state', 'job_state', 'history']);
    assert.deepEqual(calls[0].args, { request: { kind: 'inspect', source: '/p.rpp' } });
    const polls = calls.filter((c) => c.command === 'job_state');
    assert.ok(polls[1].at - polls[0].at >= 240 && polls[2].at - polls[1].at >= 240, 'polls are 250 ms apart');
    const log = await shown(page);
    assert.deepEqual(log.find((e) => e[0] === 'reply'), ['reply', 'job-1', true, result]);
    assert.deepEqual(log.filter((e) => e[0] === 'status').map((e) => e[2]),
      ['Checking files. Keep the source unchanged until this finishes.', 'Converting and checking files. Original unchanged.']);
    assert.equal(await page.evaluate(() => window.cycle.state().busy), false);
    assert.deepEqual(problems, []);
  } finally { await context.close(); }
});

test('a refused cancel keeps following; the next confirmed cancel says so', async () => {
  const { page, context, problems } = await open({
    start_job: { value: 'job-1' },
    job_state: { value: { phase: 'running', id: 'job-1', cancel_requested: false } },
    cancel_job: { reject: 'The conversion could not be stopped.' },
    record_diagnostic: { value: 'D-7' },
  });
  try {
    await page.evaluate(() => window.cycle.press({ kind: 'inspect' }));
    await page.waitForFunction(() => window.cycle.state().active === 'job-1');
    await page.evaluate(() => window.cycle.cancel());
    await waitShown(page, 'recovery', 'Cancellation not confirmed');
    const recovery = (await shown(page)).find((e) => e[0] === 'recovery');
    assert.equal(recovery[3], 'The conversion could not be stopped.');
    await page.waitForFunction(() => window.shown.some((e) => e[0] === 'status' && /not confirmed/.test(e[2])));
    assert.equal(await page.evaluate(() => window.cycle.state().running), true);
    await setHostAnswers(page, { job_state: { value: { phase: 'running', id: 'job-1', cancel_requested: true } } });
    await waitShown(page, 'status', 'Cancellation requested');
    assert.equal(await page.evaluate(() => window.cycle.state().cancelFailed), undefined);
    const record = (await hostCalls(page, 'record_diagnostic'))[0].args.record;
    assert.deepEqual(record, { operation: 'Cancellation not confirmed', item: '', cause: 'The conversion could not be stopped.' });
    await page.evaluate(() => window.cycle.stop());
    assert.deepEqual(problems, []);
  } finally { await context.close(); }
});

test('a failed poll stops following and says the conversion may still be running', async () => {
  const { page, context, problems } = await open({
    start_job: { value: 'job-1' },
    job_state: [{ value: { phase: 'running', id: 'job-1', cancel_requested: false } }, { reject: 'The job folder could not be read.' }],
    record_diagnostic: { value: 'D-1' },
  });
  try {
    await page.evaluate(() => window.cycle.press({ kind: 'inspect' }));
    await waitShown(page, 'recovery', 'Could not check conversion progress');
    const log = await shown(page);
    assert.ok(log.some((e) => e[0] === 'abort'));
    assert.deepEqual(log.find((e) => e[0] === 'status' && e[3] === 'error').slice(1),
      ['Could not check conversion progress', 'The conversion may still be running. Check its status in Jobs & recovery before retrying or changing any output.', 'error']);
    assert.equal(await page.evaluate(() => window.cycle.state().busy), false);
    assert.deepEqual(problems, []);
  } finally { await context.close(); }
});

test('a finished job whose view cannot be shown is reported as ended, not as still running', async () => {
  const { page, context, problems } = await open({
    start_job: { value: 'job-1' },
    job_state: { value: { phase: 'finished', id: 'job-1', can_return: false, view: { kind: 'broken' } } },
    record_diagnostic: { value: 'D-2' }, history,
  });
  try {
    await page.evaluate(() => window.cycle.press({ kind: 'inspect' }));
    await waitShown(page, 'recovery', 'Could not show the conversion result');
    const log = await shown(page);
    assert.ok(!log.some((e) => e[1] === 'Could not check conversion progress'));
    assert.deepEqual(problems, []);
  } finally { await context.close(); }
});

test('refusals of each shape are shown as the host worded them', async () => {
  const failure = { status: 'REFUSED', operation: 'read REAPER project', item: 'song.rpp', detail: 'The file ends early.', recovery: 'Save it again.' };
  const cases = [
    [{ kind: 'unexpected', what: 'It broke.', safe: 'Nothing changed.', next: 'Try again.', diagnostic_id: 'D-9' },
      ['recovery', 'Could not confirm the request', '', 'It broke. Nothing changed. Try again.'], 0],
    [failure, ['recovery', 'read REAPER project', 'song.rpp', 'The file ends early.'], 1],
    [{ ...failure, status: 'CANCELLED' }, ['recovery', 'Conversion cancelled', 'song.rpp', 'The file ends early.'], 1],
    ['Another conversion is running.', ['recovery', 'Could not confirm the request', '', 'Another conversion is running.'], 1],
    [{ odd: true }, ['recovery', 'Could not confirm the request', '', 'Porterly could not complete this step.'], 1],
  ];
  for (const [refusal, expected, records] of cases) {
    const { page, context, problems } = await open({ start_job: { reject: refusal }, record_diagnostic: { value: 'D-1' } });
    try {
      await page.evaluate(() => window.cycle.press({ kind: 'inspect' }));
      await waitShown(page, 'recovery');
      const recovery = (await shown(page)).find((e) => e[0] === 'recovery');
      assert.deepEqual(recovery.slice(0, 4), expected);
      await page.waitForFunction(() => !document.getElementById('recovery-copy-details').hidden);
      assert.equal((await hostCalls(page, 'record_diagnostic')).length, records, 'a host record is not made twice');
      assert.deepEqual(problems, []);
    } finally { await context.close(); }
  }
});

test('without the host the bridge says the app is needed', async () => {
  const { page, context, problems } = await open(null);
  try {
    assert.equal(await page.evaluate(() => window.desktopBridge.available()), false);
    const message = await page.evaluate(() => window.desktopBridge.invoke('history').catch((e) => e.message));
    assert.match(message, /^Porterly cannot choose files or convert projects from here\./);
    await page.evaluate(() => window.cycle.press({ kind: 'inspect' }));
    await waitShown(page, 'recovery');
    const recovery = (await shown(page)).find((e) => e[0] === 'recovery');
    assert.match(recovery[3], /^Porterly cannot choose files/);
    // Copying details outside the app copies the local details text.
    await page.waitForFunction(() => !document.getElementById('recovery-copy-details').hidden);
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: 'http://porterly.localhost' });
    await page.click('#recovery-copy-details', { force: true });
    await page.waitForFunction(() => document.getElementById('recovery-copy-note').textContent === 'Details copied.');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(copied, 'Porterly window diagnostic\noperation: Could not confirm the request\nitem: \n' +
      'cause 1: the window shell is not here\n');
    assert.deepEqual(problems, []);
  } finally { await context.close(); }
});
