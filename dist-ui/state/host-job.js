// Reads `job_state` replies into the job record the lifecycle works with, and holds the report texts
// used when a step of the job cycle fails.

export const REPORTS = Object.freeze({
  start: { title: 'Could not confirm the request', next: 'Check Jobs & recovery before trying again; the request may already have started. Keep any output.' },
  cancel: { title: 'Cancellation not confirmed', next: 'The conversion may still be running. Check Jobs & recovery before retrying; keep any output.' },
  progress: { title: 'Could not check conversion progress', next: 'The conversion may still be running. Check its status in Jobs & recovery before retrying or changing any output.' },
  history: { title: 'Could not load conversion history', next: 'Keep the current result. Reopen Jobs & recovery to check saved conversions.' },
  result: { title: 'Could not show the conversion result', next: 'The conversion has ended and its output is kept. Open Jobs & recovery to see how it finished before converting again.' },
});

export function createHostJobReader(checkers) {
  // A required id is non-empty text; an empty one counts as missing.
  const requiredId = (value) => checkers.string(value === '' ? null : value);

  return function readJob(reply) {
    const record = checkers.object(reply);
    const phase = checkers.string(record.phase);
    const job = { phase, id: '', detail: '', canReturn: false, cancelRequested: false, view: undefined };
    switch (phase) {
      case 'running':
        job.id = requiredId(record.id);
        job.cancelRequested = checkers.boolean(record.cancel_requested);
        break;
      case 'running_earlier':
      case 'interrupted':
        job.id = requiredId(record.id);
        break;
      case 'never_started':
        job.id = requiredId(record.id);
        job.detail = checkers.string(record.detail);
        break;
      case 'finished':
        job.id = requiredId(record.id);
        job.canReturn = checkers.boolean(record.can_return);
        job.view = record.view;
        break;
      default:
        if (typeof record.id === 'string') job.id = record.id;
    }
    return Object.freeze(job);
  };
}
