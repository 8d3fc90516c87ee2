// Carries out the job lifecycle's effects in order: starting the job, polling it every 250 ms after each
// answer, waiting for the working animation, and showing how it ended.
import { transition, IDLE } from './state/job.js';
import { REPORTS } from './state/host-job.js';

export const POLL_DELAY_MS = 250;

// parts: port, texts, views {show, status}, result {clear, showReply}, sequence {begin, abort, finished},
//        refresh(), loadHistory(), checkSavedJob(id), showError(error, title, next), onState(state)
export function createJobCycle(parts) {
  let state = IDLE;
  let pollTimer = null;

  const effects = {
    openTransfer: () => parts.views.show('transfer'),
    clearResult: () => parts.result.clear(),
    beginSequence: () => parts.sequence.begin(),
    abortSequence: () => parts.sequence.abort(),
    refresh: () => parts.refresh(),
    status: (e) => parts.views.status(e.title, e.detail, 'neutral'),
    startJob: async (e) => {
      let id;
      try { id = await parts.port.startJob(e.request); } catch (error) { return dispatch({ type: 'startFailed', error }); }
      return dispatch({ type: 'started', id });
    },
    poll: () => poll(),
    pollLater: () => {
      clearTimeout(pollTimer);
      pollTimer = setTimeout(() => { pollTimer = null; void poll(); }, POLL_DELAY_MS);
    },
    settle: async (e) => { await parts.sequence.finished(); return dispatch({ type: 'settled', job: e.job }); },
    neverStarted: (e) => parts.views.status('The conversion did not start', e.detail, 'neutral'),
    reply: (e) => parts.result.showReply(e.id, e.canReturn, e.view, false),
    checkSaved: (e) => parts.checkSavedJob(e.id),
    unknownPhase: (e) => { throw parts.texts.fail(parts.texts.unknownJobState(), `unknown conversion phase "${e.phase}"`); },
    jobNotFound: () => { throw parts.texts.fail(parts.texts.jobNotFound); },
    loadHistory: async () => {
      try { await parts.loadHistory(); } catch (error) { await dispatch({ type: 'historyFailed', error }); }
    },
    report: (e) => parts.showError(e.error, REPORTS[e.reason].title, REPORTS[e.reason].next),
  };

  async function poll() {
    let job;
    try { job = await parts.port.jobState(); } catch (error) { return dispatch({ type: 'pollFailed', error }); }
    return dispatch({ type: 'polled', job });
  }

  async function dispatch(event) {
    const next = transition(state, event);
    state = next.state;
    parts.onState?.(state);
    for (const effect of next.effects) {
      try {
        await effects[effect.type](effect);
      } catch (error) {
        if (event.type === 'pollFailed') return;
        // A finished job whose view cannot be shown has ended: say so, not that it may still be running.
        return dispatch({ type: effect.type === 'reply' ? 'showFailed' : 'pollFailed', error });
      }
    }
  }

  return {
    dispatch,
    state: () => state,
    press: (request) => dispatch({ type: 'pressed', request }),
    // At page start: a failure here belongs to the start sequence, so it is thrown.
    resume: async () => dispatch({ type: 'resumed', job: await parts.port.jobState() }),
    cancel: async () => {
      try { await parts.port.cancelJob(); } catch (error) { await dispatch({ type: 'cancelFailed', error }); }
    },
    hold: () => dispatch({ type: 'hold' }),
    release: () => dispatch({ type: 'release' }),
    stop: () => { clearTimeout(pollTimer); pollTimer = null; },
  };
}
