// Recent jobs and recovery in Chromium with a stand-in host: a history of finished, failed and
// interrupted jobs, their actions, clearing, and recovering an interrupted job.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage } from './support/browser.mjs';
import { standInHost, hostCalls, setHostAnswers } from './support/stand-in-host.mjs';
import { mainTable, result, emptyHistory } from './support/host-fixtures.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const failureView = { kind: 'failure', headline: 'Conversion stopped', detail: 'd', tone: 'error',
  issue: { item: 'Song.rpp', detail: 'The project ends early.', recovery: 'Save it again in REAPER.' } };
const history = {
  groups: [
    { heading: 'Needs attention', rows: [
      { id: 'j3', title: 'REAPER → Live · Demo', status: 'Unfinished', state: 'unfinished', attention: true, can_return: false, view: null,
        actions: [{ name: 'check-status', label: 'Check status' }] },
      { id: 'j2', title: 'REAPER → Live · Broken', status: 'Failed', state: 'failed', attention: true, can_return: false, view: failureView,
        actions: [{ name: 'show-failure', label: 'See what happened' }] }] },
    { heading: 'Earlier', rows: [
      { id: 'j1', title: 'REAPER → Live · Song', status: 'Converted', state: 'converted', attention: false, can_return: false, view: result,
        actions: [{ name: 'show-result', label: 'Show result' }] }] },
  ],
  summary: '3 conversions, 2 need attention.', attention: 2, unfinished: 1, clear: { label: 'Clear finished jobs' },
};

async function open(extra = {}) {
  const opened = await openPage(browser, 'index.html', { init: standInHost(mainTable({ history: { value: history }, ...extra })) });
  await opened.page.waitForFunction(() => document.querySelectorAll('#history .job').length === 3);
  return opened;
}
const statusOf = (page) => page.$eval('#status', (e) => [e.querySelector('h2').textContent, e.querySelector('p').textContent]);

test('the history, its badge and the notice about an unfinished conversion', async () => {
  const { page, context, problems } = await open();
  try {
    assert.equal(await page.textContent('#jobs-badge'), '2');
    assert.equal(await page.$eval('#jobs-badge', (e) => e.hidden), false);
    assert.equal(await page.getAttribute('#open-jobs', 'aria-label'), 'Recent jobs and recovery, 2 need attention');
    assert.deepEqual(await statusOf(page), ['Check an unfinished conversion',
      'Open Recent jobs & recovery from the Jobs button and check its status before retrying. A worker may still be running; the app will not repeat the conversion automatically.']);
    await page.click('#open-jobs');
    assert.deepEqual(await page.$$eval('.jobs-group h2', (l) => l.map((e) => e.textContent)), ['Needs attention', 'Earlier']);
    assert.deepEqual(await page.$$eval('.job', (l) => l.map((e) => e.dataset.state)), ['unfinished', 'failed', 'converted']);
    assert.equal(await page.textContent('#jobs-summary'), '3 conversions, 2 need attention.');
    assert.equal(await page.textContent('.jobs-clear'), 'Clear finished jobs');
    // A finished job's result, and a failure that opens the recovery screen at once.
    await page.click('[data-job="j1"]');
    await page.waitForFunction(() => document.body.dataset.view === 'transfer');
    assert.deepEqual(await statusOf(page), ['Project converted', 'The new copy is in /out/Song - Live.']);
    assert.equal(await page.$eval('#open-result', (e) => e.hidden), false);
    await page.click('#open-jobs');
    await page.click('[data-job="j2"]');
    await page.waitForFunction(() => document.body.dataset.view === 'recovery');
    assert.equal(await page.textContent('#recovery-title'), 'Conversion stopped');
    assert.equal(await page.textContent('#recovery-detail'), 'The project ends early.');
    assert.equal(await page.textContent('#recovery-advice'), 'Save it again in REAPER.');
    assert.deepEqual(problems, []);
  } finally { await context.close(); }
});

test('an interrupted job is checked and recovered', async () => {
  const { page, context, problems } = await open({
    check_saved_job: { value: { phase: 'interrupted', id: 'j3', publication: '/data/jobs/j3/publication',
      issue: { operation: 'Publish the copy', item: 'Demo - Live', detail: 'The conversion stopped while publishing.', recovery: 'Recover it to finish safely.' } } },
    start_job: { value: 'j4' },
    job_state: [{ value: { phase: 'idle' } }, { value: { phase: 'running', id: 'j4', cancel_requested: false } },
      { value: { phase: 'finished', id: 'j4', can_return: false, view: { kind: 'recovered', headline: 'Recovery checked', detail: 'Published.\n/out/Demo - Live', tone: 'advisory' } } }],
  });
  try {
    await page.click('#open-jobs');
    await page.click('[data-job="j3"]');
    await page.waitForFunction(() => !document.getElementById('recover-saved').hidden);
    assert.equal(await page.textContent('#recovery-title'), 'Publish the copy');
    assert.equal(await page.textContent('#recovery-item'), 'Demo - Live');
    assert.equal(await page.inputValue('#recovery'), '/data/jobs/j3/publication');
    assert.equal(await page.getAttribute('body', 'data-held'), 'true');
    assert.deepEqual((await hostCalls(page, 'check_saved_job'))[0].args, { id: 'j3' });
    await page.click('#recover-saved');
    await page.waitForFunction(() => document.querySelector('#status h2').textContent === 'Recovery checked');
    assert.deepEqual((await hostCalls(page, 'start_job'))[0].args.request, { kind: 'recover_saved', saved: 'j3' });
    assert.equal(await page.$eval('#result-panel', (e) => e.dataset.tone), 'advisory');
    assert.deepEqual(problems, []);
  } finally { await context.close(); }
});

test('clearing finished jobs reloads the list; recovering from an empty folder field sends nothing', async () => {
  const { page, context, problems } = await open({ clear_finished_jobs: { value: null } });
  try {
    await page.click('#open-jobs');
    await setHostAnswers(page, { history: { value: { ...emptyHistory, clear: { label: 'Clear finished jobs' } } } });
    await page.click('.jobs-clear');
    await page.waitForFunction(() => document.querySelectorAll('#history .job').length === 0);
    assert.equal((await hostCalls(page, 'clear_finished_jobs')).length, 1);
    assert.equal(await page.$('.jobs-clear'), null, 'no clear button without groups');
    assert.equal(await page.$eval('#jobs-badge', (e) => e.hidden), true);
    assert.equal(await page.getAttribute('#open-jobs', 'aria-label'), 'Recent jobs and recovery');
    await page.click('.recover-folder summary');
    await page.click('#recover');
    assert.deepEqual(await statusOf(page), ['Choose an unfinished conversion', 'Choose the folder Porterly left for it. Leave its files as they are.']);
    assert.equal((await hostCalls(page, 'start_job')).length, 0);
    await setHostAnswers(page, { start_job: { value: 'j9' }, job_state: { hang: true } });
    await page.fill('#recovery', ' /data/jobs/j9 ');
    await page.click('#recover');
    await page.waitForFunction(() => window.__hostCalls.some((c) => c.command === 'start_job'));
    assert.deepEqual((await hostCalls(page, 'start_job'))[0].args.request, { kind: 'recover', job: '/data/jobs/j9' });
    assert.deepEqual(problems, []);
  } finally { await context.close(); }
});

test('returning edits from a saved job fills the form; a return whose route is not loaded changes nothing', async () => {
  const returnable = { ...history, groups: [{ heading: '', rows: [
    { id: 'j5', title: 'Logic Pro → REAPER · Song', status: 'Converted', state: 'converted', attention: false, can_return: true, view: result,
      actions: [{ name: 'return-edits', label: 'Return edits' }] }] }], attention: 0, unfinished: 0 };
  const { page, context, problems } = await openPage(browser, 'index.html', { init: standInHost(mainTable({
    history: { value: returnable }, prepare_return: { value: { route_id: 'no-such-route', handoff: '/h', edited: null } } })) });
  try {
    await page.waitForFunction(() => document.querySelectorAll('#history .job').length === 1);
    await page.click('#open-jobs');
    await page.click('[data-job="j5"]');
    await page.waitForFunction(() => document.body.dataset.view === 'recovery');
    assert.equal(await page.textContent('#recovery-title'), 'Could not prepare the return');
    assert.match(await page.textContent('#recovery-detail'), /^Porterly cannot send edits back for this conversion right now\./);
    assert.equal(await page.inputValue('#source'), '');

    await setHostAnswers(page, {
      prepare_return: { value: { route_id: 'reaper-logic-return', handoff: '/music/Song handoff', edited: '/music/Song handoff/session.rpp',
        headline: 'Ready to send edits back', detail: 'Check the folders, then convert.', tone: 'complete' } },
      form_view: { value: { kind: 'form', destinations: [{ id: 'reaper-logic-return', name: 'Logic Pro (return edits)', program: 'Logic Pro' }],
        chosen: 'reaper-logic-return', placeholder: null, guidance: 'g' } },
    });
    await page.click('#open-jobs');
    await page.click('[data-job="j5"]');
    await page.waitForFunction(() => document.querySelector('#status h2').textContent === 'Ready to send edits back');
    assert.equal(await page.inputValue('#source'), '/music/Song handoff/session.rpp');
    assert.equal(await page.inputValue('#handoff'), '/music/Song handoff');
    assert.equal(await page.$eval('#result-panel', (e) => e.dataset.tone), 'advisory');
    assert.deepEqual((await hostCalls(page, 'form_view')).at(-1).args, { source: '/music/Song handoff/session.rpp', preferred: 'reaper-logic-return' });
    assert.equal(await page.$eval('#return-fields', (e) => e.hidden), false);
    assert.deepEqual(problems, []);
  } finally { await context.close(); }
});
