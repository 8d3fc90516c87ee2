// The transfer form of the main window: the routes behind it, the destinations for the chosen project,
// the route's texts and options, the review and convert requests, the choosers, and which controls are
// usable. The result panel, the review display and the jobs screen are wired in from their own modules.
import { advice } from './advice.js';
import { failures } from './failures.js';
import { port, reviewRequest, convertRequest, compConvertRequest, editRequest, returnRequest, compReturnRequest, admitConvert } from './bridge-port.js';
import { workspaceViews as views } from './views.js';
import { handoffReview } from './handoff-review.js';
import { pluginsReview } from './plugins-review.js';
import { convertBlocker, availability, outputFolderName, lastSegment, reviewedThis } from './transfer-model.js';
import { el, field, button, checkbox, checked } from './dom.js';
import { detach } from './detach.js';
import { createJobCycle } from './job-cycle.js';
import { createSequence } from './loader-controller.js';
import { createShowError, createCheckSavedJob, createPrepareReturn } from './recovery-flows.js';
import { createResultPanel } from './result-panel.js';
import { createReviewDisplay } from './review-display.js';
import { createJobsScreen } from './jobs-screen.js';
import { createDrop } from './drop.js';

const ctx = {
  routes: [], reviewed: null, reviewedFor: '', formGuidance: '', formTicket: 0, suggestionTicket: 0,
  suggestedOutput: '', flexOptIn: false, soundChoices: [], stepVolumeAvailable: false, savedRecovery: null,
  port, views, failures, texts: advice,
};
const value = (id) => field(id).value;
const trimmed = (id) => value(id).trim();

ctx.selectedRoute = () => ctx.routes.find((r) => r.id === field('direction').value) ?? null;
ctx.returning = () => ctx.selectedRoute()?.workflow === 'return_edits';
ctx.output = () => trimmed('output') || ctx.suggestedOutput;
ctx.trimmedSource = () => trimmed('source');
ctx.readyStatus = () => views.status('Ready to review', ctx.selectedRoute()?.ready_advice || ctx.formGuidance, 'neutral');

ctx.showError = createShowError({ views, failures, texts: advice });
ctx.result = createResultPanel(ctx);
ctx.review = createReviewDisplay(ctx);
ctx.cycle = createJobCycle({
  port, texts: advice, views,
  result: { clear: () => ctx.result.clear(), showReply: (...a) => ctx.result.showReply(...a) },
  sequence: createSequence(document.getElementById('result-panel')),
  refresh: () => controls(),
  loadHistory: () => ctx.jobs.load(false),
  checkSavedJob: (id) => ctx.checkSavedJob(id),
  showError: ctx.showError,
  onState: () => controls(),
});
const hold = () => ctx.cycle.hold();
const release = () => ctx.cycle.release();
const busy = () => ctx.cycle.state().busy;
ctx.busy = busy;
ctx.checkSavedJob = createCheckSavedJob({
  busy, hold, release, refresh: () => controls(), port, views, texts: advice, showError: ctx.showError,
  showReply: (...a) => ctx.result.showReply(...a),
  saved: { offer: (id) => { ctx.savedRecovery = id; el('recover-saved').hidden = false; controls(); }, forget: () => { ctx.savedRecovery = null; el('recover-saved').hidden = true; } },
  setRecoveryFolder: (text) => { field('recovery').value = text; },
});
ctx.prepareReturn = createPrepareReturn({
  busy, hold, release, refresh: () => controls(), port, views, texts: advice, showError: ctx.showError,
  routes: () => ctx.routes, setSource: (text) => { field('source').value = text; },
  populateDestinations: (preferred) => populateDestinations(preferred),
  selectedRoute: () => ctx.selectedRoute(), applyRoute: () => applyRoute({ keepPaths: false }),
  setHandoff: (text) => { field('handoff').value = text; controls(); },
});
ctx.jobs = createJobsScreen(ctx);

// Asks for the destinations of the source as it stands; false when a newer request overtook this one.
async function populateDestinations(preferred) {
  const ticket = ++ctx.formTicket;
  const form = await port.formView(value('source'), preferred);
  if (ticket !== ctx.formTicket) return false;
  const select = field('direction');
  const options = [];
  if (form.placeholder !== null) options.push(new Option(form.placeholder, ''));
  for (const d of form.destinations) options.push(new Option(d.name, d.id));
  select.replaceChildren(...options);
  select.value = form.chosen;
  ctx.formGuidance = form.guidance;
  const block = el('edition-choice');
  const edition = field('edition');
  const note = el('edition-note');
  if (form.edition) {
    block.hidden = false;
    el('edition-label').textContent = form.edition.question;
    edition.replaceChildren(...form.edition.choices.map((c) => new Option(c.label, c.value)));
    edition.selectedIndex = form.edition.choices.length - 1;
    note.textContent = form.edition.note ?? '';
    note.hidden = form.edition.note === null;
  } else {
    block.hidden = true;
    el('edition-label').textContent = '';
    edition.replaceChildren();
    note.textContent = '';
    note.hidden = true;
  }
  return true;
}

function applyRoute({ keepPaths }) {
  const route = ctx.selectedRoute();
  const returning = route?.workflow === 'return_edits';
  el('comp-options').hidden = !route?.comp_destination;
  el('comp-return-options').hidden = !route?.comp_return;
  el('preserve-source-mix-label').textContent = route?.comp_return ? `Keep the original ${route.source.name} mix` : 'Keep the original mix';
  checkbox('render-joins').checked = false;
  checkbox('preserve-source-mix').checked = false;
  field('comp-media').value = '';
  el('return-fields').hidden = !returning;
  el('review-row').hidden = returning;
  el('note-policy').hidden = returning || !route?.basic_note_edits;
  el('muted-policy').hidden = returning || route?.operation !== 'convert';
  el('stale-fields').hidden = !(returning && route?.stale_audio_return);
  for (const id of ['basic', 'leave-muted', 'return-stale']) checkbox(id).checked = false;
  if (!keepPaths) { field('handoff').value = ''; field('output').value = ''; }
  el('source-label').textContent = route?.source_label || 'Source project';
  field('source').placeholder = route?.source_placeholder || 'Choose a saved project';
  button('convert').textContent = route?.action_label || 'Convert project';
  for (const id of ['sound-instruction', 'audio-instruction', 'processing-limits', 'intake-limits', 'return-advice', 'stale-advice']) {
    el(id).textContent = route?.[id.replace('-', '_')] ?? '';
  }
  resetReview();
}

function resetReview() {
  handoffReview.clear();
  pluginsReview.show(null);
  checkbox('acknowledge').checked = false;
  ctx.reviewed = null;
  ctx.stepVolumeAvailable = false;
  checkbox('step-volume').checked = false;
  ctx.review.clearChoices();
  el('inventory').hidden = true;
  ctx.result.forget();
  ctx.readyStatus();
  controls();
}
ctx.resetReview = resetReview;

async function suggestOutput() {
  const ticket = ++ctx.suggestionTicket;
  ctx.suggestedOutput = '';
  const line = el('output-default');
  line.hidden = true;
  const route = ctx.selectedRoute();
  const source = trimmed('source');
  if (!route || !source || route.workflow === 'return_edits') return controls();
  try {
    const answer = await port.defaultOutput(source, route.destination.name);
    if (ticket !== ctx.suggestionTicket) return;
    ctx.suggestedOutput = answer.path;
    line.textContent = `If you choose no place, the new copy is saved at ${answer.path}.${answer.note ? ` ${answer.note}` : ''}`;
    line.hidden = false;
  } catch (refusal) {
    if (ticket !== ctx.suggestionTicket) return;
    line.textContent = typeof refusal === 'string' ? refusal : '';
    line.hidden = typeof refusal !== 'string';
  }
  controls();
}

async function sourceChanged() {
  ctx.flexOptIn = false;
  ctx.result.hideOffer();
  const before = ctx.selectedRoute()?.id ?? null;
  try {
    if (await populateDestinations(before)) {
      const after = ctx.selectedRoute()?.id ?? null;
      applyRoute({ keepPaths: before !== null && before === after });
      await suggestOutput();
    }
  } catch (error) {
    ctx.showError(error, 'Could not list destinations', 'Choose the project again, or quit and reopen Porterly if it keeps happening. Your project is unchanged.');
  }
}
ctx.sourceChanged = sourceChanged;
ctx.suggestOutput = suggestOutput;

function formRecord() {
  const route = ctx.selectedRoute();
  return {
    busy: busy(), route, returning: route?.workflow === 'return_edits', source: trimmed('source'), handoff: trimmed('handoff'),
    output: ctx.output(), acknowledged: checked('acknowledge'), reviewedSource: ctx.reviewed?.source ?? null,
    hasRoutes: ctx.routes.length > 0, hasCompatibleRoutes: [...field('direction').options].some((o) => o.value !== ''),
    stepVolumeAvailable: ctx.stepVolumeAvailable, active: Boolean(ctx.cycle.state().active),
    hasResult: ctx.result.hasResult(), returnable: ctx.result.returnable(),
  };
}

function controls() {
  const form = formRecord();
  const { disabled, hidden } = availability(form);
  for (const [id, off] of Object.entries(disabled)) { const e = document.getElementById(id); if (e) e.disabled = off; }
  for (const [id, gone] of Object.entries(hidden)) { const e = document.getElementById(id); if (e) e.hidden = gone; }
  const blocker = convertBlocker(form);
  for (const id of ['output-hint', 'acknowledge-hint', 'convert-hint']) el(id).textContent = '';
  field('output').removeAttribute('aria-describedby');
  checkbox('acknowledge').removeAttribute('aria-describedby');
  if (blocker) {
    const hintId = blocker.field ? `${blocker.field}-hint` : 'convert-hint';
    el(hintId).textContent = blocker.hint;
    if (blocker.field) el(blocker.field).setAttribute('aria-describedby', hintId);
  }
  document.body.dataset.busy = String(form.busy);
  document.body.dataset.held = String(ctx.result.pendingFailure() !== null || ctx.savedRecovery !== null);
  handoffReview.setBusy(form.busy);
  ctx.review.setBusy(form.busy, Boolean(form.route?.sound_capture));
  views.state({ busy: form.busy, reviewed: reviewedThis(form) });
  const name = lastSegment(form.source);
  el('source-name').textContent = name || 'Choose a project';
  el('review-source').textContent = form.source;
  el('review-filename').textContent = name || 'No project reviewed';
  el('route-from').textContent = form.route?.source.name ?? '';
  el('route-to').textContent = form.route?.destination.name ?? '';
  el('source-format').textContent = form.route?.source_label ? form.route.source_label.toUpperCase() : 'SOURCE PROJECT';
  el('playback-empty').hidden = !el('sound-fields').hidden || !el('audio-playback-fields').hidden;
  el('automation-empty').hidden = !el('volume-fields').hidden;
}
ctx.controls = controls;

function reviewFields(route) {
  const media = trimmed('comp-media');
  return {
    source: trimmed('source'), comp_destination: route.comp_destination, rendered_joins: checked('render-joins'),
    media_folder: media || null, unstretched_flex: ctx.flexOptIn,
    from: route.operation === 'convert' ? route.source.id : null, to: route.operation === 'convert' ? route.destination.id : null,
    leave_out_muted_regions: route.operation === 'convert' && checked('leave-muted'),
  };
}
ctx.pressReview = () => {
  const route = ctx.selectedRoute();
  const source = trimmed('source');
  if (!source) return views.status('Choose a project first', 'Select a saved project, then review it.', 'neutral');
  if (!route) return undefined;
  ctx.reviewedFor = source;
  return ctx.cycle.press(reviewRequest(reviewFields(route)));
};

function convertRequestFor(route) {
  const kind = route.operation;
  const edition = el('edition-choice').hidden ? {} : { edition: value('edition') };
  const binding = admitConvert(ctx.reviewed, value('source'), route.id, ctx.output());
  const source = trimmed('source');
  const output = ctx.output();
  if (route.comp_return) return compReturnRequest({ kind, handoff: trimmed('handoff'), edited: source, output, preserve_source_mix: checked('preserve-source-mix') });
  if (route.comp_destination && binding) {
    return compConvertRequest(binding, { kind, destination: route.comp_destination, rendered_joins: checked('render-joins'), media_folder: trimmed('comp-media') || null, ...edition });
  }
  if (route.workflow === 'return_edits') return returnRequest({ kind, handoff: trimmed('handoff'), edited: source, output, return_stale_midi: checked('return-stale') });
  if (kind === 'convert' && binding) {
    return convertRequest(binding, { kind, from: route.source.id, to: route.destination.id, ...edition, unstretched_flex: ctx.flexOptIn, leave_out_muted_regions: checked('leave-muted') });
  }
  if (binding && (kind === 'to_reaper' || kind === 'pro_tools_to_reaper')) {
    const playback = ctx.review.playbackChoices();
    const fields = { kind, ...edition, basic_notes: checked('basic'), step_volume: checked('step-volume'), ...playback };
    if (kind === 'to_reaper') fields.unstretched_flex = ctx.flexOptIn;
    return editRequest(binding, fields);
  }
  return null;
}

async function choose(options, title, next, apply) {
  try {
    const path = await port.pickPath(options);
    if (path !== null) await apply(path);
  } catch (error) {
    ctx.showError(error, title, next);
  }
}

// Chooses or drops one project: resolves it through the host and makes it the source.
ctx.takeProject = async (chosen, refusedText) => {
  const note = el('drop-note');
  try {
    const project = await port.resolveProject(chosen, trimmed('output'));
    const source = field('source');
    source.value = project;
    note.hidden = true;
    source.dispatchEvent(new Event('input', { bubbles: true }));
  } catch (refusal) {
    note.textContent = typeof refusal === 'string' ? refusal : refusedText;
    note.hidden = false;
  }
};

function wire() {
  field('source').addEventListener('input', detach(sourceChanged));
  field('direction').addEventListener('change', detach(async () => { ctx.flexOptIn = false; ctx.result.hideOffer(); applyRoute({ keepPaths: false }); await suggestOutput(); }));
  for (const id of ['output', 'handoff', 'acknowledge', 'basic', 'leave-muted', 'return-stale', 'step-volume', 'preserve-source-mix', 'edition']) {
    el(id).addEventListener(id === 'edition' ? 'change' : 'input', () => controls());
    el(id).addEventListener('change', () => controls());
  }
  for (const id of ['render-joins', 'comp-media']) el(id).addEventListener('change', () => resetReview());
  button('browse-source').addEventListener('click', detach(() => choose({ folder: false }, 'Project chooser unavailable',
    'Try Choose project again, or enter the full path to the saved project.',
    (path) => ctx.takeProject(path, 'Porterly could not check that item. Nothing was changed. Choose the project again.'))));
  button('browse-handoff').addEventListener('click', detach(() => choose({ folder: true }, 'Handoff chooser unavailable',
    'Try Choose folder again, or enter the full path to the original handoff folder.', (path) => { field('handoff').value = path; controls(); })));
  button('browse-output').addEventListener('click', detach(() => choose({ folder: true }, 'Output chooser unavailable',
    'Enter a new folder path in Save to, or try Choose location again.', (path) => {
      const route = ctx.selectedRoute();
      field('output').value = `${path.replace(/\/$/, '')}/${outputFolderName(trimmed('source'), route?.destination.name)}`;
      controls();
    })));
  button('browse-comp-media').addEventListener('click', detach(() => choose({ folder: true }, 'Could not choose source audio',
    'Choose the exact folder containing the missing source audio, then review again.', (path) => { field('comp-media').value = path; resetReview(); })));
  button('review').addEventListener('click', detach(() => ctx.pressReview()));
  button('convert').addEventListener('click', detach(async () => {
    const route = ctx.selectedRoute();
    if (!route || !checked('acknowledge')) return;
    const request = convertRequestFor(route);
    if (request) await ctx.cycle.press(request);
  }));
  button('cancel').addEventListener('click', detach(async () => { button('cancel').disabled = true; await ctx.cycle.cancel(); }));
}

async function start() {
  el('transfer-title').tabIndex = -1;
  controls();
  try {
    ctx.routes = await port.availableRoutes();
    if (await populateDestinations(null)) applyRoute({ keepPaths: false });
    await ctx.jobs.load(true);
    await ctx.cycle.resume();
  } catch (error) {
    ctx.routes = [];
    controls();
    ctx.showError(error, 'Could not load conversion options or history', 'Quit and reopen Porterly, then check Jobs & recovery before starting a conversion. Keep existing output folders.');
  }
}

views.wire();
wire();
ctx.result.wire();
ctx.review.wire();
ctx.jobs.wire();
export const drop = createDrop(ctx);
export const app = Object.freeze({ start, controls, ctx });
