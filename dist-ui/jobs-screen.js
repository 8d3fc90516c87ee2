// The jobs screen: loading the history, its row actions, clearing finished jobs, and recovering an
// unfinished conversion from a folder or from a saved job.
import { el, field, button } from './dom.js';
import { detach } from './detach.js';
import { savedJobsView } from './saved-jobs-view.js';
import { recoverRequest, recoverSavedRequest } from './bridge-port.js';

export function createJobsScreen(ctx) {
  let last = null;

  async function load(notify) {
    const view = await ctx.port.history();
    last = view;
    savedJobsView.render(el('history'), view, (name, id) => void action(name, id), () => void clear());
    savedJobsView.showSummary({ summary: el('jobs-summary'), badge: el('jobs-badge'), trigger: el('open-jobs') }, view.summary, view.attention);
    if (notify && view.unfinished > 0) {
      ctx.views.status('Check an unfinished conversion',
        'Open Recent jobs & recovery from the Jobs button and check its status before retrying. A worker may still be running; the app will not repeat the conversion automatically.', 'advisory');
    }
  }

  async function action(name, id) {
    const row = last?.groups.flatMap((g) => g.rows).find((r) => r.id === id);
    if (!row) {
      ctx.showError(ctx.texts.fail(ctx.texts.jobNotFound, `no saved job "${id}" in the list`), 'Could not open the saved conversion', 'Reopen Recent jobs & recovery and try again.');
      return;
    }
    if (name === 'return-edits') return ctx.prepareReturn(id);
    if (name === 'check-status') return ctx.checkSavedJob(id);
    if (ctx.busy()) return;
    try {
      ctx.result.showReply(id, row.canReturn, row.view, true);
    } catch (error) {
      ctx.showError(error, 'Could not open the saved conversion', 'Reopen Recent jobs & recovery and try again.');
    }
    ctx.controls();
  }

  async function clear() {
    if (ctx.busy()) return;
    await ctx.cycle.hold();
    ctx.controls();
    try {
      await ctx.port.clearFinishedJobs();
      await load(false);
    } catch (error) {
      ctx.showError(error, 'Could not clear finished jobs', 'Your converted projects and any job that needs recovery are untouched. Try Clear finished jobs again.');
    } finally {
      await ctx.cycle.release();
      ctx.controls();
    }
  }

  function wire() {
    button('recover').addEventListener('click', detach(async () => {
      const folder = field('recovery').value.trim();
      if (!folder) {
        ctx.views.status('Choose an unfinished conversion', 'Choose the folder Porterly left for it. Leave its files as they are.', 'neutral');
        return;
      }
      await ctx.cycle.press(recoverRequest(folder));
    }));
    button('recover-saved').addEventListener('click', detach(async () => {
      if (ctx.savedRecovery === null || ctx.busy()) return;
      await ctx.cycle.press(recoverSavedRequest(ctx.savedRecovery));
    }));
  }

  return { load, action, clear, wire };
}
