// The job lifecycle: a pure state machine that turns events into a new state and the effects to run.
// The main page follows one job at a time: it starts it, polls it until it settles, and shows the result.

export const IDLE = Object.freeze({ busy: false, active: null, running: false, holds: 0 });

const KNOWN = new Set(['running', 'running_earlier', 'never_started', 'finished', 'interrupted']);

export const isRunning = (job) => job.phase === 'running' || job.phase === 'running_earlier';

const make = ({ active, running, holds, resuming, cancelFailed }) => {
  const state = { busy: running || holds > 0, active, running, holds };
  if (resuming) state.resuming = true;
  if (cancelFailed) state.cancelFailed = true;
  return Object.freeze(state);
};
const over = (s) => make({ active: null, running: false, holds: s.holds });
const dropFlags = (s) => make({ active: s.active, running: s.running, holds: s.holds });
const status = (title, detail) => ({ type: 'status', title, detail });

const WORKING = 'Working';
export const STATUS = Object.freeze({
  starting: status(WORKING, 'Checking files. Keep the source unchanged until this finishes.'),
  stopping: status('Cancellation requested', 'Stopping safely. Output may already be saved.'),
  unconfirmed: status(WORKING, 'Cancellation was not confirmed and the conversion may still be running. Original unchanged. Check Jobs & recovery, or choose Cancel conversion to try again.'),
  converting: status(WORKING, 'Converting and checking files. Original unchanged.'),
});

const unchanged = (state) => ({ state, effects: [] });

function polled(state, job) {
  if (!state.running && !state.resuming) return unchanged(state);
  if (state.active && KNOWN.has(job.phase) && job.id !== state.active) {
    return { state, effects: [{ type: 'pollLater' }] };
  }
  if (job.phase === 'idle') {
    const effects = state.active ? [{ type: 'jobNotFound' }, { type: 'refresh' }] : [{ type: 'refresh' }];
    return { state: over(state), effects };
  }
  if (isRunning(job)) {
    const stopping = job.phase === 'running' && job.cancelRequested;
    const unconfirmed = Boolean(state.cancelFailed) && !stopping;
    const shown = stopping ? STATUS.stopping : unconfirmed ? STATUS.unconfirmed : STATUS.converting;
    return { state: stopping ? dropFlags(state) : state, effects: [shown, { type: 'pollLater' }] };
  }
  return { state, effects: [{ type: 'settle', job }] };
}

function settled(state, job) {
  const end = [{ type: 'refresh' }, { type: 'loadHistory' }];
  switch (job.phase) {
    case 'never_started':
      return { state: over(state), effects: [{ type: 'neverStarted', detail: job.detail }, ...end] };
    case 'finished':
      return { state: over(state), effects: [{ type: 'reply', id: job.id, canReturn: job.canReturn, view: job.view }, ...end] };
    case 'interrupted':
      return { state: over(state), effects: [{ type: 'checkSaved', id: job.id }, ...end] };
    default:
      return { state: over(state), effects: [{ type: 'unknownPhase', phase: job.phase }, { type: 'refresh' }] };
  }
}

function resumed(state, job) {
  if (job.phase === 'idle') return unchanged(state);
  if (isRunning(job)) {
    return {
      state: make({ ...state, active: job.id, running: true }),
      effects: [{ type: 'beginSequence' }, { type: 'refresh' }, { type: 'poll' }],
    };
  }
  return { state: make({ ...state, resuming: true }), effects: [{ type: 'poll' }] };
}

export function transition(state, event) {
  switch (event.type) {
    case 'pressed':
      if (state.busy || state.resuming) return unchanged(state);
      return {
        state: make({ active: state.active, running: true, holds: state.holds }),
        effects: [{ type: 'openTransfer' }, { type: 'clearResult' }, { type: 'beginSequence' }, { type: 'refresh' },
          STATUS.starting, { type: 'startJob', request: event.request }],
      };
    case 'started':
      if (!state.running) return unchanged(state);
      return { state: make({ ...state, active: event.id }), effects: [{ type: 'refresh' }, { type: 'poll' }] };
    case 'startFailed':
      return { state: over(state), effects: [{ type: 'abortSequence' }, { type: 'report', reason: 'start', error: event.error }, { type: 'refresh' }] };
    case 'polled':
      return polled(state, event.job);
    case 'settled':
      return settled(state, event.job);
    // A finished job whose view could not be shown is over, and must not read as possibly still running.
    case 'showFailed':
      return { state: over(state), effects: [{ type: 'report', reason: 'result', error: event.error }, { type: 'refresh' }, { type: 'loadHistory' }] };
    case 'pollFailed':
      return { state: over(state), effects: [{ type: 'abortSequence' }, { type: 'report', reason: 'progress', error: event.error }, { type: 'refresh' }] };
    case 'resumed':
      return resumed(state, event.job);
    case 'historyFailed':
      if (state.busy) return unchanged(state);
      return { state, effects: [{ type: 'report', reason: 'history', error: event.error }] };
    case 'cancelFailed':
      if (!state.running) return unchanged(state);
      return { state: make({ ...state, cancelFailed: true }), effects: [{ type: 'report', reason: 'cancel', error: event.error }, { type: 'refresh' }] };
    case 'hold':
      return { state: make({ ...state, holds: state.holds + 1 }), effects: [] };
    case 'release':
      return { state: make({ ...state, holds: Math.max(0, state.holds - 1) }), effects: [] };
    default:
      return unchanged(state);
  }
}
