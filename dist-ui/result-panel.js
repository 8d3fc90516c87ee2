// The result panel beside the form: a finished job's view, its actions, the offer to review again without
// time-stretching, "See what happened", and dismissing a shown outcome.
import { el, button, make } from './dom.js';
import { detach } from './detach.js';

export function createResultPanel(ctx) {
  let id = null;
  let path = '';
  let canReturn = false;
  let heldReview = null;
  let pendingFailure = null;
  let offer = null;

  function details(groups) {
    const block = el('result-details');
    el('result-details-list').replaceChildren(...groups.flatMap((g) => [make('h3', {}, g.group), make('ul', {}, ...g.items.map((i) => make('li', {}, i)))]));
    block.hidden = groups.length === 0;
    block.open = false;
  }
  function hideOffer() { offer = null; el('offer').hidden = true; el('offer-note').hidden = true; }
  function forget() {
    id = null; path = ''; canReturn = false; heldReview = null; pendingFailure = null;
    el('see-details').hidden = true;
    hideOffer();
  }

  function considerOffer(candidate) {
    const operation = ctx.selectedRoute()?.operation;
    if (!candidate || candidate.id !== 'unstretched_flex' || !(operation === 'to_reaper' || operation === 'convert')) return;
    offer = candidate;
    el('offer').textContent = candidate.label;
    el('offer-note').textContent = candidate.note;
    el('offer').hidden = false;
    el('offer-note').hidden = false;
  }

  function seeWhatHappened() {
    if (!pendingFailure) return;
    ctx.views.recovery(pendingFailure.headline, pendingFailure.issue.item, pendingFailure.issue.detail, pendingFailure.issue.recovery);
  }

  function showReply(jobId, returnable, raw, asked) {
    const view = ctx.port.parseScreen(raw);
    details(view.kind === 'result' ? view.details : []);
    forget();
    if (view.kind === 'review') {
      ctx.review.show(view);
      heldReview = { headline: view.headline, detail: view.detail };
      ctx.views.status(view.headline, view.detail, 'complete');
    } else if (view.kind === 'result') {
      ctx.views.show('transfer');
      id = jobId; path = view.path; canReturn = returnable;
      ctx.views.status(view.headline, view.detail, view.tone, true);
      // The suggested folder may now hold this copy: ask again, so a second conversion is not refused.
      void ctx.suggestOutput();
    } else if (view.kind === 'failure') {
      ctx.views.status(view.headline, view.issue.detail, 'error');
      pendingFailure = view;
      el('see-details').hidden = false;
      considerOffer(view.offer);
      if (asked) seeWhatHappened();
    } else {
      ctx.views.show('transfer');
      ctx.views.status(view.headline, view.detail, view.tone, true);
    }
    ctx.controls();
  }

  function dismiss() {
    if (ctx.busy() || el('result-panel').dataset.tone === 'neutral') return;
    id = null; pendingFailure = null;
    el('see-details').hidden = true;
    hideOffer();
    if (heldReview) ctx.views.status(heldReview.headline, heldReview.detail, 'neutral');
    else ctx.readyStatus();
    heldReview = null;
    ctx.controls();
  }

  async function act(operation, title, next) {
    if (id === null || ctx.busy()) return;
    try { await operation(id); } catch (error) { ctx.showError(error, title, next); }
  }

  function wire() {
    button('dismiss-result').addEventListener('click', dismiss);
    el('result-panel').addEventListener('click', (event) => {
      if (!event.target.closest('.result-copy')) dismiss();
    });
    document.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape' || event.defaultPrevented || document.querySelector('dialog[open]')) return;
      if (document.body.dataset.view === 'transfer' && el('result-panel').dataset.tone !== 'neutral' && !ctx.busy()) {
        event.preventDefault();
        dismiss();
      }
    }, true);
    button('see-details').addEventListener('click', seeWhatHappened);
    button('offer').addEventListener('click', () => {
      if (ctx.busy() || !offer) return;
      ctx.flexOptIn = true;
      hideOffer();
      void ctx.pressReview();
    });
    button('open-result').addEventListener('click', detach(() => act(ctx.port.openResult, 'Could not open the converted project',
      'The conversion result is still available. Open the project from its output folder in the destination DAW.')));
    button('reveal-result').addEventListener('click', detach(() => act(ctx.port.revealResult, 'Could not show the converted project',
      'The converted project is kept where you saved it. Open that folder in your file manager to find it.')));
    button('copy-path').addEventListener('click', detach(async () => {
      if (id === null || ctx.busy()) return;
      try {
        await ctx.port.copyText(path);
        ctx.views.status('Path copied', path, el('result-panel').dataset.tone);
      } catch {
        ctx.views.status('Could not copy the path', `Select this path and copy it yourself: ${path}`, 'error');
      }
    }));
    button('return-result').addEventListener('click', detach(async () => { if (id !== null) await ctx.prepareReturn(id); }));
  }

  return {
    wire, showReply, hideOffer, dismiss,
    clear: () => { forget(); details([]); ctx.reviewed = null; },
    forget,
    hasResult: () => id !== null,
    returnable: () => canReturn,
    pendingFailure: () => pendingFailure,
  };
}
