// The job lifecycle as a pure machine: each event's new state and effects.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { IDLE, transition, STATUS } from '../../../dist-ui/state/job.js';

const types = (effects) => effects.map((e) => e.type);
const run = (state, ...events) => events.reduce((acc, event) => {
  const next = transition(acc.state, event);
  return { state: next.state, effects: next.effects };
}, { state, effects: [] });
const running = run(IDLE, { type: 'pressed', request: { kind: 'inspect' } }, { type: 'started', id: 'job-1' }).state;
const job = (phase, extra = {}) => ({ phase, id: 'job-1', detail: '', canReturn: false, cancelRequested: false, ...extra });

test('a press starts the job once; a second press while busy is ignored', () => {
  const { state, effects } = transition(IDLE, { type: 'pressed', request: { kind: 'inspect' } });
  assert.deepEqual(types(effects), ['openTransfer', 'clearResult', 'beginSequence', 'refresh', 'status', 'startJob']);
  assert.deepEqual(effects[4], STATUS.starting);
  assert.deepEqual(effects[5].request, { kind: 'inspect' });
  assert.equal(state.running, true);
  assert.equal(state.busy, true);
  assert.deepEqual(transition(state, { type: 'pressed', request: {} }).effects, []);
  const held = transition(IDLE, { type: 'hold' }).state;
  assert.deepEqual(transition(held, { type: 'pressed', request: {} }).effects, []);
});

test('started follows the id; a late confirmation after the state is over is ignored', () => {
  assert.equal(running.active, 'job-1');
  const over = transition(running, { type: 'pollFailed', error: 'x' }).state;
  assert.deepEqual(transition(over, { type: 'started', id: 'job-2' }), { state: over, effects: [] });
});

test('polls: running keeps polling, another job id polls later unchanged, idle ends with job not found', () => {
  let r = transition(running, { type: 'polled', job: job('running') });
  assert.deepEqual(r.effects, [STATUS.converting, { type: 'pollLater' }]);
  r = transition(running, { type: 'polled', job: job('running', { id: 'other' }) });
  assert.deepEqual(r, { state: running, effects: [{ type: 'pollLater' }] });
  r = transition(running, { type: 'polled', job: job('idle', { id: '' }) });
  assert.deepEqual(types(r.effects), ['jobNotFound', 'refresh']);
  assert.equal(r.state.busy, false);
  assert.equal(r.state.active, null);
  r = transition(running, { type: 'polled', job: job('finished', { view: { kind: 'result' } }) });
  assert.deepEqual(types(r.effects), ['settle']);
  assert.equal(r.state, running);
});

test('settling each phase', () => {
  const cases = [
    [job('never_started', { detail: 'no room' }), ['neverStarted', 'refresh', 'loadHistory']],
    [job('finished', { canReturn: true, view: { kind: 'result' } }), ['reply', 'refresh', 'loadHistory']],
    [job('interrupted'), ['checkSaved', 'refresh', 'loadHistory']],
    [job('exploded'), ['unknownPhase', 'refresh']],
  ];
  for (const [settled, expected] of cases) {
    const r = transition(running, { type: 'settled', job: settled });
    assert.deepEqual(types(r.effects), expected, settled.phase);
    assert.equal(r.state.running, false);
  }
  const r = transition(running, { type: 'settled', job: job('finished', { canReturn: true, view: { kind: 'result' } }) });
  assert.deepEqual(r.effects[0], { type: 'reply', id: 'job-1', canReturn: true, view: { kind: 'result' } });
  assert.deepEqual(transition(running, { type: 'settled', job: job('exploded') }).effects[0], { type: 'unknownPhase', phase: 'exploded' });
});

test('a refused cancel keeps following; polls say unconfirmed until the worker reports the cancel', () => {
  let r = transition(running, { type: 'cancelFailed', error: 'no' });
  assert.deepEqual(types(r.effects), ['report', 'refresh']);
  assert.equal(r.effects[0].reason, 'cancel');
  assert.equal(r.state.running, true);
  const unconfirmed = r.state;
  r = transition(unconfirmed, { type: 'polled', job: job('running') });
  assert.deepEqual(r.effects[0], STATUS.unconfirmed);
  r = transition(unconfirmed, { type: 'polled', job: job('running', { cancelRequested: true }) });
  assert.deepEqual(r.effects[0], STATUS.stopping);
  assert.equal(r.state.cancelFailed, undefined);
  assert.deepEqual(transition(IDLE, { type: 'cancelFailed', error: 'no' }).effects, []);
});

test('failures to start or poll end following and report; history failures only when not busy', () => {
  const start = transition(running, { type: 'startFailed', error: 'x' });
  assert.deepEqual(types(start.effects), ['abortSequence', 'report', 'refresh']);
  assert.equal(start.effects[1].reason, 'start');
  const poll = transition(running, { type: 'pollFailed', error: 'x' });
  assert.equal(poll.effects[1].reason, 'progress');
  assert.deepEqual(transition(running, { type: 'historyFailed', error: 'x' }).effects, []);
  assert.deepEqual(types(transition(IDLE, { type: 'historyFailed', error: 'x' }).effects), ['report']);
});

test('a finished job whose view cannot be shown is reported as finished, not as possibly running', () => {
  const r = transition(IDLE, { type: 'showFailed', error: 'bad view' });
  assert.deepEqual(types(r.effects), ['report', 'refresh', 'loadHistory']);
  assert.equal(r.effects[0].reason, 'result');
});

test('resuming after a reload', () => {
  assert.deepEqual(transition(IDLE, { type: 'resumed', job: job('idle') }), { state: IDLE, effects: [] });
  let r = transition(IDLE, { type: 'resumed', job: job('running_earlier') });
  assert.deepEqual(types(r.effects), ['beginSequence', 'refresh', 'poll']);
  assert.equal(r.state.active, 'job-1');
  r = transition(IDLE, { type: 'resumed', job: job('finished') });
  assert.deepEqual(types(r.effects), ['poll']);
  assert.equal(r.state.resuming, true);
  assert.deepEqual(transition(r.state, { type: 'pressed', request: {} }).effects, []);
  assert.deepEqual(types(transition(r.state, { type: 'polled', job: job('finished') }).effects), ['settle']);
});

test('holds nest and never go below zero', () => {
  const twice = run(IDLE, { type: 'hold' }, { type: 'hold' }, { type: 'release' }).state;
  assert.equal(twice.holds, 1);
  assert.equal(twice.busy, true);
  const none = run(IDLE, { type: 'release' }).state;
  assert.equal(none.holds, 0);
  assert.equal(none.busy, false);
});
