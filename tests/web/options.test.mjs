// The transfer options after a review, in Chromium with a stand-in host: many tracks with a search,
// playback choices, plug-ins and volume, and the convert request they make.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage } from './support/browser.mjs';
import { standInHost, hostCalls, setHostAnswers } from './support/stand-in-host.mjs';
import { mainTable, form } from './support/host-fixtures.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const track = (i, extra = {}) => ({
  track_identity: `t${i}`, track_number: i, track_name: `Track ${i}`, muted: false, audio_clips: 1, midi_regions: 0,
  midi_notes: 0, processing_names: [], requires_playback_choice: false, supports_audio_capture: true,
  summary: `summary ${i}`, processing_note: `note ${i}`, ...extra,
});
const tracks = Array.from({ length: 30 }, (_, i) => track(i + 1));
tracks[2] = track(3, { track_name: 'Keys', midi_regions: 2, midi_notes: 40, audio_clips: 0, requires_playback_choice: true });
tracks[6] = track(7, { track_name: 'Vocal', processing_names: ['ChromaVerb', 'Channel EQ'], muted: true });
const plugins = {
  heading: '2 plugins found',
  keep: { title: 'Keep plugins', what: 'Of 2 plugins: 2 not carried.', warning: 'This copy is one-way.',
    rows: [{ name: 'ChromaVerb', format: 'Built-in', carried: false, outcome: 'Built-in tools are never recreated.' },
      { name: 'Serum', format: 'VST3', carried: false, outcome: 'Add it in REAPER and set it again.' }], extra: ['1 more plugin is on a bus.'] },
  editing: { title: 'Convert for editing', what: 'Your edits return into your original.' },
};
const review = {
  kind: 'review', revision: 'rev-7', headline: 'Project reviewed', detail: 'Review options, then choose a new folder.',
  stats: [{ value: 30, label: 'tracks' }], tracks, volume: { available: true, text: 'Bass · Keys\nSteps are editable.' },
  instruments: [{ track_identity: 't3', label: 'Keys · Alchemy' }], audio_playback: [{ track_identity: 't1', label: 'Track 1 · source clips locked' }],
  processing_advisory: 'Plug-ins stay behind.', plugins,
};

async function reviewed() {
  const opened = await openPage(browser, 'index.html', { init: standInHost(mainTable({
    form_view: { value: form('logic-reaper-edit', [['logic-reaper-edit', 'REAPER (for editing)']]) },
    default_output: { value: { path: '/out/Song - REAPER', note: null } },
    start_job: { value: 'job-r' },
    job_state: { value: { phase: 'finished', id: 'job-r', can_return: false, view: review } },
    pick_path: { value: '/audio/keys.wav' },
  })) });
  const { page } = opened;
  await page.waitForFunction(() => document.getElementById('direction').options[0]?.textContent !== 'Checking supported conversions...');
  await page.fill('#source', '/music/Song.logicx');
  await page.waitForFunction(() => document.getElementById('direction').value === 'logic-reaper-edit');
  await page.click('#review');
  await page.waitForFunction(() => document.body.dataset.reviewed === 'true' && document.body.dataset.busy === 'false');
  return opened;
}
const texts = (page, selector) => page.$$eval(selector, (list) => list.map((e) => e.textContent));

test('the track list: tracks to review, all tracks, and a search by processing name', async () => {
  const { page, context, problems } = await reviewed();
  try {
    assert.equal(await page.textContent('#handoff-track-heading'), 'Tracks to review');
    assert.equal(await page.textContent('#handoff-track-toggle'), 'See all 30 tracks');
    assert.deepEqual(await texts(page, '.track-row strong'), ['Keys', 'Vocal']);
    assert.deepEqual(await texts(page, '.track-row .track-treatment'), ['Choose instrument playback', 'Source processing retained for return']);
    assert.equal((await texts(page, '.track-row .track-facts'))[1], '1 audio clips · 0 MIDI regions · 0 notes · Muted');
    assert.equal((await texts(page, '.track-row .track-processing'))[0], 'ChromaVerb · Channel EQ');
    await page.click('#handoff-track-toggle');
    assert.equal(await page.textContent('#handoff-track-heading'), 'Session tracks');
    assert.equal((await texts(page, '.track-row')).length, 30);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'handoff-track-search');
    await page.fill('#handoff-track-search', 'chromaverb');
    assert.deepEqual(await texts(page, '.track-row strong'), ['Vocal']);
    await page.fill('#handoff-track-search', 'nothing like it');
    assert.equal(await page.textContent('.track-empty'), 'No matching tracks. Try a different name.');
    assert.deepEqual(problems, []);
  } finally { await context.close(); }
});

test('opening a track with a playback row lands on its input; plugins and volume are offered', async () => {
  const { page, context, problems } = await reviewed();
  try {
    await page.click('.track-row[data-track="t3"]');
    await page.waitForFunction(() => document.body.dataset.view === 'review');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'render-t3');
    assert.equal(await page.textContent('#review-track-name'), 'Keys');
    assert.equal(await page.getAttribute('[data-review-tab="playback"]', 'aria-pressed'), 'true');
    assert.equal(await page.isHidden('#sound-fields'), false);
    assert.equal(await page.isHidden('#audio-playback-fields'), false);
    assert.equal(await page.textContent('#processing-advisory'), 'Plug-ins stay behind.');
    await page.click('#plugins-tab');
    assert.equal(await page.textContent('#plugins-heading'), '2 plugins found');
    assert.deepEqual(await page.$$eval('[data-plugins="row"]', (rows) => rows.map((r) => r.dataset.carried)), ['false', 'false']);
    assert.equal(await page.textContent('[data-plugins="extra"]'), '1 more plugin is on a bus.');
    assert.equal(await page.isHidden('#plugins-editing'), false);
    await page.click('[data-review-tab="automation"]');
    assert.equal(await page.isDisabled('#step-volume'), false);
    assert.equal(await page.textContent('#volume-advisory'), 'Bass · Keys\nSteps are editable.');
    assert.equal(await page.isHidden('#automation-empty'), true);
    assert.deepEqual(problems, []);
  } finally { await context.close(); }
});

test('playback choices, MIDI only, notes and volume reach the convert request', async () => {
  const { page, context, problems } = await reviewed();
  try {
    await page.click('#open-review');
    await page.click('#sound-references .part.key');
    await page.waitForFunction(() => document.getElementById('render-t3').value === '/audio/keys.wav');
    await page.check('#midi-only-t3');
    assert.equal(await page.inputValue('#render-t3'), '');
    await page.click('#audio-playback-fields summary');
    await page.fill('#render-t1', '/audio/drums.wav');
    await page.click('[data-review-tab="limits"]');
    await page.check('#basic');
    await page.click('[data-review-tab="automation"]');
    await page.check('#step-volume');
    await page.click('#review-done');
    await page.check('#acknowledge');
    await setHostAnswers(page, { start_job: { value: 'job-c' }, job_state: { hang: true } });
    await page.click('#convert');
    await page.waitForFunction(() => window.__hostCalls.filter((c) => c.command === 'start_job').length === 2);
    const request = (await hostCalls(page, 'start_job'))[1].args.request;
    assert.deepEqual(request, {
      kind: 'to_reaper', basic_notes: true, step_volume: true, midi_only_tracks: ['t3'],
      sound_references: [{ track_identity: 't1', audio: '/audio/drums.wav' }], unstretched_flex: false,
      source: '/music/Song.logicx', revision: 'rev-7', output: '/out/Song - REAPER',
    });
    assert.deepEqual(problems, []);
  } finally { await context.close(); }
});

test('a review without plugins while the Plugins tab is pressed returns to Playback', async () => {
  const { page, context, problems } = await reviewed();
  try {
    await page.click('#open-review');
    await page.click('#plugins-tab');
    const bare = { ...review, plugins: null, tracks: [track(1)], instruments: [], audio_playback: [], volume: null };
    await setHostAnswers(page, { start_job: { value: 'job-2' }, job_state: { value: { phase: 'finished', id: 'job-2', can_return: false, view: bare } } });
    await page.click('#close-review');
    await page.click('#review');
    await page.waitForFunction(() => document.getElementById('plugins-tab').hidden);
    assert.equal(await page.getAttribute('[data-review-tab="playback"]', 'aria-pressed'), 'true');
    assert.equal(await page.textContent('#handoff-track-heading'), 'Session reviewed');
    assert.match(await page.textContent('.track-empty'), /^No per-track playback choices/);
    assert.equal(await page.$eval('#playback-empty', (e) => e.hidden), false);
    assert.deepEqual(problems, []);
  } finally { await context.close(); }
});
