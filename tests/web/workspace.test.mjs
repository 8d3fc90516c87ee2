// The main page in Chromium with a stand-in host: start-up, choosing and dropping a project, the form of
// each route, every convert blocker, a review and a conversion followed to its result, and the menu.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch, openPage, uiRoot } from './support/browser.mjs';
import { standInHost, hostCalls, setHostAnswers, hostEmit } from './support/stand-in-host.mjs';
import { mainTable, form, review, result } from './support/host-fixtures.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

async function open(table = mainTable(), options = {}) {
  const opened = await openPage(browser, 'index.html', { init: standInHost(table), ...options });
  await opened.page.waitForFunction(() => document.getElementById('direction').options[0]?.textContent !== 'Checking supported conversions...');
  return opened;
}
const text = (page, id) => page.$eval(`#${id}`, (e) => e.textContent);
const hidden = (page, id) => page.$eval(`#${id}`, (e) => e.hidden);
const disabled = (page, id) => page.$eval(`#${id}`, (e) => e.disabled);
const statusOf = (page) => page.$eval('#status', (e) => [e.querySelector('h2').textContent, e.querySelector('p').textContent]);
const stages = async (page) => (await hostCalls(page, 'boot_stage')).map((c) => c.args.stage);

// Chooses /music/Song.rpp through the chooser, with the form answering REAPER's destinations.
async function chooseProject(page, chosen = 'reaper-live') {
  await setHostAnswers(page, { form_view: { value: form(chosen) } });
  await page.click('#browse-source');
  await page.waitForFunction(() => document.getElementById('source').value === '/music/Song.rpp');
  await page.waitForFunction(() => document.getElementById('direction').options.length === 2);
}

test('start-up: stages and facts recorded, routes and catalog loaded, the workspace uncovered', async () => {
  const { page, context, problems } = await open();
  try {
    await page.waitForFunction(() => !document.documentElement.classList.contains('intro-pending'));
    await page.waitForFunction(() => !document.getElementById('conversion-availability').hidden);
    const recorded = await stages(page);
    for (const stage of ['page-start', 'modules-loaded', 'opening-skipped', 'main-ready']) assert.ok(recorded.includes(stage), stage);
    assert.ok(!recorded.includes('watchdog'));
    const facts = Object.fromEntries((await hostCalls(page, 'boot_fact')).map((c) => [c.args.name, c.args.value]));
    assert.equal(facts['css-color-mix'], 'yes');
    assert.equal(facts['css-color-mix-var'], 'yes');
    assert.equal(facts.safari, 'none');
    await page.waitForFunction(() => document.fonts.status === 'loaded');
    assert.deepEqual(await statusOf(page), ['Ready to review', 'Choose a saved project to see where it can go.']);
    assert.equal(await disabled(page, 'direction'), true);
    assert.equal(await text(page, 'available-daws'), '2 DAWs');
    assert.equal(await text(page, 'convert-hint'), 'Choose a project and a destination.');
    assert.equal(await text(page, 'brand-credit'), 'by Fernhollow Studios');
    assert.deepEqual(problems, []);
  } finally { await context.close(); }
});

test('the watchdog uncovers a workspace whose opening never ends', async () => {
  const index = readFileSync(join(uiRoot, 'index.html'), 'utf8').replace('data-deadline-ms="4000"', 'data-deadline-ms="300"');
  const { page, context, problems } = await open(mainTable(), { extra: { 'index.html': index, 'opening-loader.js': '' } });
  try {
    await page.waitForFunction(() => !document.documentElement.classList.contains('intro-pending'));
    await page.waitForFunction(() => window.__hostCalls.some((c) => c.args?.stage === 'main-ready'));
    const recorded = await stages(page);
    assert.ok(recorded.indexOf('watchdog') >= 0 && recorded.indexOf('watchdog') < recorded.indexOf('main-ready'));
    await page.fill('#source', '/typed');
    assert.deepEqual(problems, []);
  } finally { await context.close(); }
});

test('a chosen project fills the form; review, then convert, followed to its result', async () => {
  const { page, context, problems } = await open();
  try {
    await chooseProject(page);
    assert.equal(await text(page, 'source-name'), 'Song.rpp');
    await page.waitForFunction(() => !document.getElementById('output-default').hidden);
    assert.equal(await text(page, 'output-default'), 'If you choose no place, the new copy is saved at /out/Song - Live.');
    assert.deepEqual((await hostCalls(page, 'resolve_project'))[0].args, { chosen: '/music/Song.rpp', output: null });
    assert.deepEqual((await hostCalls(page, 'default_output'))[0].args, { source: '/music/Song.rpp', destination: 'Live' });
    assert.equal(await text(page, 'convert-hint'), 'Review the project first.');

    await setHostAnswers(page, { start_job: { value: 'job-review' },
      job_state: [{ value: { phase: 'running', id: 'job-review', cancel_requested: false } },
        { value: { phase: 'finished', id: 'job-review', can_return: false, view: review } }] });
    await page.click('#review');
    await page.waitForFunction(() => document.body.dataset.reviewed === 'true' && document.body.dataset.busy === 'false');
    const inspect = (await hostCalls(page, 'start_job'))[0].args.request;
    assert.deepEqual(inspect, { kind: 'inspect', source: '/music/Song.rpp', comp_destination: null, rendered_joins: false,
      media_folder: null, unstretched_flex: false, from: 'reaper', to: 'live', leave_out_muted_regions: false });
    assert.deepEqual(await statusOf(page), ['Project reviewed', 'Review options, then choose a new folder.']);
    assert.equal(await hidden(page, 'publication-fields'), false);
    assert.equal(await text(page, 'acknowledge-hint'), 'Confirm the limits above to continue.');
    assert.equal(await page.$eval('#acknowledge', (e) => e.getAttribute('aria-describedby')), 'acknowledge-hint');
    assert.equal(await page.$eval('#inventory', (e) => e.textContent), '2tracks3audio clips0MIDI notes48kHz sample rate');

    await page.check('#acknowledge');
    assert.equal(await disabled(page, 'convert'), false);
    await setHostAnswers(page, { start_job: { value: 'job-convert' },
      job_state: [{ value: { phase: 'running', id: 'job-convert', cancel_requested: false } },
        { value: { phase: 'finished', id: 'job-convert', can_return: false, view: result } }] });
    await page.click('#convert');
    await page.waitForFunction(() => document.getElementById('result-panel').dataset.tone === 'complete');
    const convert = (await hostCalls(page, 'start_job'))[1].args.request;
    assert.deepEqual(convert, { kind: 'convert', from: 'reaper', to: 'live', unstretched_flex: false, leave_out_muted_regions: false,
      source: '/music/Song.rpp', revision: 'rev-1', output: '/out/Song - Live' });
    assert.deepEqual(await statusOf(page), ['Project converted', 'The new copy is in /out/Song - Live.']);
    assert.equal(await hidden(page, 'open-result'), false);
    assert.equal(await hidden(page, 'return-result'), true);
    assert.equal(await hidden(page, 'result-details'), false);
    await page.waitForFunction(() => window.__hostCalls.filter((c) => c.command === 'default_output').length === 2);
    await page.click('#open-result');
    await page.waitForFunction(() => window.__hostCalls.some((c) => c.command === 'open_result'));
    assert.deepEqual((await hostCalls(page, 'open_result'))[0].args, { id: 'job-convert' });
    // Dismissing the result returns the band to neutral.
    await page.click('#dismiss-result');
    assert.equal(await page.$eval('#result-panel', (e) => e.dataset.tone), 'neutral');
    assert.deepEqual(problems, []);
  } finally { await context.close(); }
});

test('every convert blocker, in order', async () => {
  const { page, context } = await open();
  try {
    assert.equal(await text(page, 'convert-hint'), 'Choose a project and a destination.');
    await setHostAnswers(page, { form_view: { value: form('reaper-logic-return') } });
    await page.fill('#source', '');
    await page.type('#source', 'x');
    await page.fill('#source', '');
    await page.waitForFunction(() => document.getElementById('direction').value === 'reaper-logic-return');
    await page.waitForFunction(() => document.getElementById('convert-hint').textContent === 'Choose a project.');
    await page.fill('#source', '/music/Edited.rpp');
    await page.waitForFunction(() => document.getElementById('convert-hint').textContent === 'Choose the original handoff folder.');
    assert.equal(await hidden(page, 'review-row'), true);
    assert.equal(await hidden(page, 'return-fields'), false);
    assert.equal(await hidden(page, 'stale-fields'), false);
    assert.equal((await hostCalls(page, 'default_output')).length, 0, 'a return never asks for a default output');
    await page.fill('#handoff', '/music/Song handoff');
    assert.equal(await text(page, 'output-hint'), 'Choose where to save the new copy.');
    await page.fill('#output', '/out/Returned');
    assert.equal(await text(page, 'acknowledge-hint'), 'Confirm the limits above to continue.');
    await page.check('#acknowledge');
    assert.equal(await text(page, 'convert-hint'), '');
    assert.equal(await disabled(page, 'convert'), false);
    await setHostAnswers(page, { start_job: { value: 'job-r' }, job_state: { hang: true } });
    await page.click('#convert');
    await page.waitForFunction(() => window.__hostCalls.some((c) => c.command === 'start_job'));
    assert.deepEqual((await hostCalls(page, 'start_job'))[0].args.request,
      { kind: 'to_logic', handoff: '/music/Song handoff', edited: '/music/Edited.rpp', output: '/out/Returned', return_stale_midi: false });
  } finally { await context.close(); }
});

test('the form of the REAPER handoff route: its texts, options and edition question', async () => {
  const { page, context, problems } = await open();
  try {
    await setHostAnswers(page, { form_view: { value: form('logic-reaper-edit', [['logic-reaper-edit', 'REAPER (for editing)']],
      { edition: { question: 'Which Logic Pro?', choices: [{ value: '11', label: 'Logic Pro 11' }, { value: 'unsure', label: "I'm not sure" }], note: 'Older projects open too.' } }) } });
    await page.fill('#source', '/music/Song.logicx');
    await page.waitForFunction(() => !document.getElementById('edition-choice').hidden);
    assert.equal(await page.$eval('#edition', (e) => e.value), 'unsure');
    assert.equal(await text(page, 'edition-label'), 'Which Logic Pro?');
    assert.equal(await text(page, 'source-label'), 'Logic Pro project');
    assert.equal(await text(page, 'source-format'), 'LOGIC PRO PROJECT');
    assert.equal(await text(page, 'convert'), 'Create REAPER handoff');
    assert.equal(await hidden(page, 'note-policy'), false);
    assert.equal(await hidden(page, 'muted-policy'), true);
    assert.equal(await text(page, 'processing-limits'), 'Processing limits.');
    assert.deepEqual(problems, []);
  } finally { await context.close(); }
});

test('drops: several items are refused, one becomes the source', async () => {
  const { page, context, problems } = await open();
  try {
    await hostEmit(page, 'porterly-drop', { paths: ['/a.rpp', '/b.rpp'] });
    await page.waitForFunction(() => !document.getElementById('drop-note').hidden);
    assert.match(await text(page, 'drop-note'), /^Porterly converts one project at a time/);
    assert.equal(await page.$eval('#source', (e) => e.value), '');
    await setHostAnswers(page, { form_view: { value: form('reaper-live') }, resolve_project: { reject: 'That is not a project Porterly can read.' } });
    await hostEmit(page, 'porterly-drop', { paths: ['/notes.txt'] });
    await page.waitForFunction(() => document.getElementById('drop-note').textContent === 'That is not a project Porterly can read.');
    await setHostAnswers(page, { resolve_project: { value: '/music/Song.rpp' } });
    await hostEmit(page, 'porterly-drop', { paths: ['/music/Song.rpp', 7] });
    await page.waitForFunction(() => document.getElementById('source').value === '/music/Song.rpp');
    assert.equal(await hidden(page, 'drop-note'), true);
    assert.deepEqual((await hostCalls(page, 'resolve_project')).at(-1).args, { chosen: '/music/Song.rpp', output: null });
    assert.deepEqual(problems, []);
  } finally { await context.close(); }
});

test('the menu follows the controls and goes dark while settings are open', async () => {
  const { page, context, problems } = await open();
  try {
    await page.bringToFront();
    await page.waitForFunction(() => window.__hostCalls.some((c) => c.command === 'menu_availability'));
    await chooseProject(page);
    await page.waitForTimeout(50);
    const last = async () => (await hostCalls(page, 'menu_availability')).at(-1).args.enabled;
    let enabled = await last();
    assert.equal(enabled['choose-project'], true);
    assert.equal(enabled.convert, false);
    assert.equal(enabled['view-history'], true);
    await page.click('#open-settings');
    await page.waitForFunction(() => document.getElementById('settings-dialog').open);
    await page.waitForTimeout(50);
    enabled = await last();
    assert.ok(Object.values(enabled).every((v) => v === false), JSON.stringify(enabled));
    await page.click('#close-settings');
    await page.waitForTimeout(50);
    const count = (await hostCalls(page, 'menu_availability')).length;
    await hostEmit(page, 'porterly-menu', 'view-history');
    await page.waitForFunction(() => document.body.dataset.view === 'jobs');
    await page.waitForTimeout(50);
    assert.equal((await hostCalls(page, 'menu_availability')).length, count, 'an unchanged menu is not sent again');
    assert.deepEqual(problems, []);
  } finally { await context.close(); }
});

test('a failed catalog load offers its details; an unhandled rejection is shown once as unexpected', async () => {
  const { page, context, problems } = await open(mainTable({ catalog_view: { reject: 'The catalog could not be built.' }, diagnostic_details: { value: 'Details from the log' } }));
  try {
    await page.waitForFunction(() => !document.getElementById('available-failure').hidden);
    assert.equal(await text(page, 'available-failure'), 'The catalog could not be built.');
    assert.equal(await page.$eval('#conversion-availability', (e) => e.open), true);
    await page.waitForFunction(() => !document.getElementById('copy-details').hidden);
    const record = (await hostCalls(page, 'record_diagnostic')).find((c) => c.args.record.operation === 'load conversions');
    assert.deepEqual(record.args.record, { operation: 'load conversions', item: 'conversion catalog', cause: 'The catalog could not be built.' });
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: 'http://porterly.localhost' });
    await page.click('#copy-details');
    await page.waitForFunction(() => document.getElementById('copy-details-note').textContent === 'Details copied.');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'Details from the log');

    await page.evaluate(() => { Promise.reject(new Error('a stray failure')); });
    await page.waitForFunction(() => document.body.dataset.view === 'recovery');
    assert.equal(await text(page, 'recovery-title'), 'Porterly stopped one action unexpectedly');
    assert.match(await text(page, 'recovery-advice'), /^Something stopped unexpectedly\./);
    assert.deepEqual(problems, []);
  } finally { await context.close(); }
});
