// The main page's recovery flows: showing an error, checking a saved job, and preparing a return.
// Each is made from the page's parts, so it can run against stand-ins as well.

import { isHostAdvised } from './failures.js';

const isText = (v) => typeof v === 'string';
export const isHostFailure = (e) => e !== null && typeof e === 'object' && !Array.isArray(e) &&
  ['operation', 'item', 'detail', 'recovery'].every((k) => isText(e[k]));

// deps: views {status, recovery}, failures, texts (advice), log
export function createShowError({ views, failures, texts, log = console.warn }) {
  return function showError(error, operation, recovery) {
    log('That step did not finish. Your project is untouched. Try it again', operation, error);
    if (isHostFailure(error)) {
      const title = error.status === 'CANCELLED' ? 'Conversion cancelled' : error.operation;
      views.status(title, `${error.item}\n${error.detail}\n\n${error.recovery}`, 'error');
      views.recovery(title, error.item, error.detail, error.recovery);
      return failures.reportAndOffer(title, error.item, error, 'recovery-copy-details', 'recovery-copy-note');
    }
    views.status(operation, recovery, 'error');
    let detail = 'Porterly could not complete this step.';
    if (error instanceof Error && error.advised) detail = error.message;
    else if (isHostAdvised(error)) detail = texts.compose(error);
    else if (isText(error)) detail = error;
    views.recovery(operation, '', detail, recovery);
    const known = isHostAdvised(error) ? error.diagnostic_id : undefined;
    return failures.reportAndOffer(operation, '', error, 'recovery-copy-details', 'recovery-copy-note', known);
  };
}

// deps: busy(), hold(), release(), refresh(), port, views, showReply, showError, texts, saved {offer, forget},
//       setRecoveryFolder(text)
export function createCheckSavedJob(deps) {
  const { port, views, texts } = deps;
  return async function checkSavedJob(id) {
    if (deps.busy()) return;
    deps.hold();
    deps.saved.forget();
    deps.refresh();
    try {
      const answer = await port.checkSavedJob(id);
      const phase = answer.phase;
      if (!isText(phase)) throw texts.fail(texts.malformedReply(), `expected text, got ${texts.describe(phase)}`);
      if (phase === 'finished') {
        const reply = answer.reply;
        if (reply === null || typeof reply !== 'object' || Array.isArray(reply)) {
          throw texts.fail(texts.malformedReply(), `expected an object, got ${texts.describe(reply)}`);
        }
        if (reply.kind === 'inventory') {
          views.show('transfer');
          views.status('Saved review found', 'Choose the saved source project and review it again before converting. A past review does not approve the current selection.', 'advisory', true);
        } else {
          deps.showReply(answer.id, answer.can_return === true, answer.view, false);
        }
      } else if (phase === 'running') {
        views.show('transfer');
        views.status('Conversion still running', isText(answer.detail) ? answer.detail : '', 'advisory', true);
      } else if (phase === 'interrupted') {
        const issue = answer.issue;
        if (issue === null || typeof issue !== 'object' || Array.isArray(issue)) {
          throw texts.fail(texts.malformedReply(), `expected an object, got ${texts.describe(issue)}`);
        }
        const publication = isText(answer.publication) ? answer.publication : '';
        deps.setRecoveryFolder(publication);
        views.recovery(String(issue.operation ?? ''), String(issue.item ?? ''), String(issue.detail ?? ''), String(issue.recovery ?? ''));
        if (publication) deps.saved.offer(id);
      } else {
        throw texts.fail(texts.savedJobStateUnknown(), `unknown saved conversion phase "${phase}"`);
      }
    } catch (error) {
      deps.showError(error, 'Could not check the saved conversion', 'Keep this conversion and its output. Try Check status again before starting another conversion.');
    } finally {
      deps.release();
      deps.refresh();
    }
  };
}

// deps: busy(), hold(), release(), refresh(), port, views, texts, showError, routes(), setSource(text),
//       populateDestinations(preferred) -> applied?, selectedRoute(), applyRoute(), setHandoff(text)
export function createPrepareReturn(deps) {
  const { port, views, texts } = deps;
  return async function prepareReturn(id) {
    if (deps.busy()) return;
    deps.hold();
    deps.refresh();
    try {
      const setup = await port.prepareReturn(id);
      if (!isText(setup.route_id) || !isText(setup.handoff) || !(setup.edited === null || isText(setup.edited))) {
        throw texts.fail(texts.malformedReply(), 'expected a return setup with a route, a handoff folder and an edited project');
      }
      const route = deps.routes().find((r) => r.id === setup.route_id && r.workflow === 'return_edits');
      if (!route) throw texts.fail(texts.returnAdapterUnavailable, `conversion "${setup.route_id}" is not loaded`);
      deps.setSource(setup.edited ?? '');
      if (!(await deps.populateDestinations(setup.route_id))) return;
      if (deps.selectedRoute()?.id !== setup.route_id) throw texts.fail(texts.returnMismatch, `the form chose another conversion than "${setup.route_id}"`);
      deps.applyRoute();
      deps.setHandoff(setup.handoff);
      views.show('transfer');
      views.status(isText(setup.headline) ? setup.headline : '', isText(setup.detail) ? setup.detail : '', 'advisory', true);
    } catch (error) {
      deps.showError(error, 'Could not prepare the return', 'Select the saved edited project and its complete original handoff folder, then try again.');
    } finally {
      deps.release();
      deps.refresh();
    }
  };
}
