// Strict readers of the host's replies, the reply checkers, and the request builders.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { advice } from '../../../dist-ui/advice.js';
import { createCheckers } from '../../../dist-ui/desktop-bridge.js';
import { createHostJobReader } from '../../../dist-ui/state/host-job.js';
import { createReplies } from '../../../dist-ui/state/replies.js';
import { createPort, reviewRequest, convertRequest, recoverRequest, recoverSavedRequest, admitConvert } from '../../../dist-ui/bridge-port.js';

const checkers = createCheckers(advice);
const replies = createReplies(checkers, advice, { routeId: (x) => x, revision: (x) => x });
const readJob = createHostJobReader(checkers);

// The advised error thrown by fn: its message and detail.
function failure(fn) {
  try { fn(); } catch (e) { assert.equal(e.advised, true); return { message: e.message, detail: e.detail }; }
  assert.fail('expected a failure');
}

test('checkers name what they expected and what came', () => {
  const cases = [
    ['object', [], 'expected an object, got a list'], ['object', null, 'expected an object, got nothing'],
    ['string', 3, 'expected text, got number'], ['boolean', 'yes', 'expected yes or no, got string'],
    ['count', -1, 'expected a whole number, got number'], ['count', 1.5, 'expected a whole number, got number'],
    ['count', undefined, 'expected a whole number, got undefined'],
  ];
  for (const [name, value, detail] of cases) {
    assert.deepEqual(failure(() => checkers[name](value)), { message: advice.malformedReply(), detail });
  }
  assert.equal(checkers.count(0), 0);
});

test('job reader: fields by phase, an empty required id is missing, other phases read as idle', () => {
  assert.deepEqual({ ...readJob({ phase: 'running', id: 'a', cancel_requested: true }) },
    { phase: 'running', id: 'a', detail: '', canReturn: false, cancelRequested: true, view: undefined });
  assert.deepEqual(readJob({ phase: 'finished', id: 'a', can_return: true, view: { kind: 'x' } }).view, { kind: 'x' });
  assert.equal(readJob({ phase: 'never_started', id: 'a', detail: 'why' }).detail, 'why');
  assert.equal(failure(() => readJob({ phase: 'interrupted', id: '' })).detail, 'expected text, got nothing');
  assert.equal(failure(() => readJob({ phase: 'running', id: 'a' })).detail, 'expected yes or no, got undefined');
  assert.equal(readJob({ phase: 'idle', id: 7 }).id, '');
  assert.equal(readJob({ phase: 'idle', id: 'x' }).id, 'x');
});

test('form reader', () => {
  const form = { kind: 'form', destinations: [{ id: 'r', name: 'REAPER', program: 'REAPER' }], chosen: 'r', guidance: 'g' };
  assert.deepEqual(replies.parseForm(form), { destinations: form.destinations, chosen: 'r', placeholder: null, guidance: 'g', edition: null });
  assert.equal(failure(() => replies.parseForm({ kind: 'other' })).detail, 'expected a destination list, got object');
  assert.equal(failure(() => replies.parseForm({ ...form, edition: { question: 'q', choices: [] } })).detail, 'expected edition choices, got a list');
  const edition = replies.parseForm({ ...form, edition: { question: 'Which?', choices: [{ value: 'x', label: 'X' }] } }).edition;
  assert.deepEqual(edition, { question: 'Which?', choices: [{ value: 'x', label: 'X' }], note: null });
});

const track = (identity, extra = {}) => ({
  track_identity: identity, track_number: 1, track_name: identity, muted: false, audio_clips: 1, midi_regions: 0,
  midi_notes: 0, processing_names: [], requires_playback_choice: false, supports_audio_capture: false,
  summary: 's', processing_note: 'p', ...extra,
});
const review = (extra = {}) => ({
  kind: 'review', revision: 'rev', headline: 'Project reviewed', detail: 'd', stats: [{ value: 44.1, label: 'kHz sample rate' }],
  tracks: [track('t1')], volume: null, instruments: [], audio_playback: [], processing_advisory: '', ...extra,
});

test('screen reader: result, failure, recovered, unknown kinds and tones', () => {
  const result = replies.parseScreen({ kind: 'result', headline: 'h', detail: 'd', tone: 'complete', path: '/out', details: [{ group: 'Kept', items: ['a'] }] });
  assert.deepEqual(result.details, [{ group: 'Kept', items: ['a'] }]);
  assert.deepEqual(replies.parseScreen({ kind: 'result', headline: 'h', detail: 'd', tone: 'complete', path: '/o', details: null }).details, []);
  const fail = replies.parseScreen({ kind: 'failure', headline: 'h', detail: 'd', tone: 'error', issue: { item: 'i', detail: 'x', recovery: 'r' } });
  assert.equal(fail.offer, null);
  assert.equal(replies.parseScreen({ kind: 'recovered', headline: 'h', detail: 'd', tone: 'advisory' }).kind, 'recovered');
  assert.deepEqual(failure(() => replies.parseScreen({ kind: 'later', tone: 'complete' })),
    { message: advice.unknownResultKind(), detail: 'unknown result kind "later"' });
  assert.equal(failure(() => replies.parseScreen({ kind: 'result', headline: 'h', detail: 'd', tone: 'loud' })).detail, 'unknown tone "loud"');
  assert.equal(failure(() => replies.parseScreen({ kind: 'result', headline: 'h', detail: 'd', tone: 'error', path: '', details: {} })).detail, 'expected report details, got object');
  assert.equal(failure(() => replies.parseScreen({ kind: 'result', headline: 'h', detail: 'd', tone: 'error', path: '', details: [{ group: 'g' }] })).detail, 'expected report items');
  assert.equal(failure(() => replies.parseScreen(undefined)).detail, 'expected an object, got nothing');
});

test('review reader names the part it could not read', () => {
  assert.equal(replies.parseScreen(review()).revision, 'rev');
  const cases = [
    [{ tracks: {} }, 'the tracks'], [{ tracks: [track('a'), track('a')] }, 'the track names'],
    [{ tracks: [track('')] }, 'the track names'], [{ tracks: [track('a', { processing_names: 'x' })] }, 'source processing'],
    [{ stats: [{ value: '3', label: 'x' }] }, 'the project totals'], [{ instruments: null }, 'instruments'],
    [{ audio_playback: 'x' }, 'audio tracks'],
    [{ plugins: { heading: 'h', keep: { title: 't', what: 'w', warning: 'x', rows: [], extra: 'x' } } }, 'the plugins'],
  ];
  for (const [change, part] of cases) {
    assert.equal(failure(() => replies.parseReview(review(change))).message, advice.reviewUnreadable(part), part);
  }
  const absentVolume = review();
  delete absentVolume.volume;
  assert.equal(failure(() => replies.parseReview(absentVolume)).message, advice.malformedReply());
});

test('history reader', () => {
  const row = { id: 'j', title: 't', status: 's', state: 'converted', attention: false, can_return: true, view: {}, actions: [{ name: 'show', label: 'Show' }] };
  const history = { groups: [{ heading: 'Today', rows: [row] }], summary: '1 job', attention: 0, unfinished: 0, clear: { label: 'Clear' } };
  assert.equal(replies.parseHistory(history).groups[0].rows[0].canReturn, true);
  assert.deepEqual(failure(() => replies.parseHistory({ ...history, groups: {} })), { message: advice.historyUnreadable, detail: undefined });
  assert.equal(failure(() => replies.parseHistory({ ...history, groups: [{ heading: '', rows: [{ ...row, state: 'odd' }] }] })).detail, 'unknown saved job state "odd"');
  const noClear = { ...history };
  delete noClear.clear;
  assert.equal(failure(() => replies.parseHistory(noClear)).message, advice.malformedReply());
});

test('available routes: empty, duplicate, newer workflow, unknown audio option, defaults', async () => {
  const route = (id, extra = {}) => ({
    id, source: { id: 'reaper', name: 'REAPER' }, destination: { id: 'live', name: 'Live' }, workflow: 'reviewed_copy',
    operation: 'convert', source_label: '', source_placeholder: '', action_label: '', ready_advice: '', sound_instruction: '',
    audio_instruction: '', processing_limits: '', intake_limits: '', return_advice: '', stale_advice: '',
    basic_note_edits: false, sound_capture: false, stale_audio_return: false, ...extra,
  });
  const portFor = (reply) => createPort({ ...checkers, available: () => true, invoke: async () => reply }, advice);
  const rejects = async (reply, message, detail) => {
    await assert.rejects(portFor(reply).availableRoutes(), (e) => e.message === message && e.detail === detail);
  };
  await rejects([], advice.noAdapters, undefined);
  await rejects([route('a'), route('a')], advice.duplicateRoute(), 'conversion "a" is listed twice');
  await rejects([route('a', { workflow: 'live_edit' })], advice.newerInterface(), 'conversion "a" needs a newer interface');
  await rejects([route('a', { comp_destination: 'x' })], advice.unknownAudioAdapter(), 'conversion "a" uses an unknown audio option');
  const [read] = await portFor([route('a')]).availableRoutes();
  assert.equal(read.comp_return, false);
  assert.equal(read.comp_destination, null);
  await assert.rejects(portFor('').startJob({}), (e) => e.detail === 'the host started a job with no id');
});

test('request builders and the reviewed binding', () => {
  assert.deepEqual(reviewRequest({ source: '/p.rpp' }), { kind: 'inspect', source: '/p.rpp' });
  const binding = admitConvert({ source: '/p.rpp', revision: 'r1' }, ' /p.rpp ', 'route', ' /out/x ');
  assert.deepEqual({ ...binding }, { source: '/p.rpp', revision: 'r1', route: 'route', output: '/out/x' });
  assert.ok(Object.isFrozen(binding));
  assert.deepEqual(convertRequest(binding, { kind: 'convert', source: 'other', output: 'o', from: 'reaper' }),
    { kind: 'convert', source: '/p.rpp', revision: 'r1', output: '/out/x', from: 'reaper' });
  for (const [reviewed, source, output] of [[null, '/p.rpp', '/o'], [{ source: '/p.rpp', revision: 'r' }, '/q.rpp', '/o'],
    [{ source: '/p.rpp', revision: 'r' }, ' ', '/o'], [{ source: '/p.rpp', revision: 'r' }, '/p.rpp', '  ']]) {
    assert.equal(admitConvert(reviewed, source, 'route', output), null);
  }
  assert.deepEqual(recoverRequest('/jobs/a'), { kind: 'recover', job: '/jobs/a' });
  assert.deepEqual(recoverSavedRequest('a'), { kind: 'recover_saved', saved: 'a' });
});
