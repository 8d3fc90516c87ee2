// The main window's screens and status band: which screen shows, the band's title and detail, the
// result panel's tone, the body's working and reviewed markers, and the review's totals.
import { advice } from './advice.js';
import { workspaceMotion as motion } from './workspace-motion.js';
import { make } from './dom.js';

export const SCREENS = Object.freeze(['transfer', 'review', 'recovery', 'jobs']);

function need(id) {
  const element = document.getElementById(id);
  if (!element) throw advice.fail(advice.missingControl(), `no element "${id}"`);
  return element;
}
const fullyVisible = (element) => {
  const box = element.getBoundingClientRect();
  return box.top >= 0 && box.bottom <= innerHeight;
};

function show(name) {
  if (!SCREENS.includes(name)) throw advice.fail(advice.unknownView(), `no screen named "${name}"`);
  const target = need(`${name}-view`);
  const title = need(`${name}-title`);
  const changed = target.hidden;
  const update = () => {
    const settings = document.getElementById('settings-dialog');
    if (settings?.open) settings.close();
    for (const screen of SCREENS) need(`${screen}-view`).hidden = screen !== name;
    document.body.dataset.view = name;
    title.focus({ preventScroll: true });
  };
  if (changed) {
    motion.transition(name, update);
    motion.resetScroll(document.scrollingElement);
  } else {
    update();
    if (!fullyVisible(title)) title.scrollIntoView({ block: 'nearest' });
  }
}

function tone(value) {
  const panel = need('result-panel');
  const side = need('workspace-side');
  motion.transition('layout', () => {
    panel.dataset.tone = value;
    need('dismiss-result').hidden = value === 'neutral';
    side.parentElement.prepend(side);
  });
}

// scroll: bring the band into view when the panel is not fully visible.
function status(title, detail, toneValue = 'neutral', scroll = false) {
  const band = need('status');
  const heading = band.querySelector('.status-title');
  const paragraph = band.querySelector('.status-detail');
  const panel = need('result-panel');
  if (heading?.textContent === title && paragraph?.textContent === detail && panel.dataset.tone === toneValue) return;
  motion.transition('status', () => {
    band.replaceChildren(make('h2', { className: 'status-title' }, title), make('p', { className: 'status-detail' }, detail));
  });
  tone(toneValue);
  if (scroll && !fullyVisible(panel)) band.scrollIntoView({ block: 'nearest' });
}

function state({ busy, reviewed }) {
  const body = document.body;
  const wasWorking = body.dataset.working === 'true';
  const wasReviewed = body.dataset.reviewed === 'true';
  const write = () => {
    body.dataset.working = String(busy);
    body.dataset.reviewed = String(reviewed);
    const side = need('workspace-side');
    side.parentElement.prepend(side);
  };
  if (wasWorking === busy && wasReviewed === reviewed) return write();
  motion.transition('layout', write);
  if (busy && !wasWorking) {
    motion.present('working');
    const panel = need('result-panel');
    if (!fullyVisible(panel)) panel.scrollIntoView({ block: 'nearest' });
  }
  if (reviewed && !wasReviewed) motion.present('reviewed');
}

function inventory(stats) {
  const box = need('inventory');
  const facts = need('review-facts');
  box.replaceChildren(...stats.map((s) => make('div', { className: 'stat' }, make('strong', {}, String(s.value)), make('span', {}, s.label))));
  facts.replaceChildren(...stats.flatMap((s) => [make('dt', {}, s.label), make('dd', {}, String(s.value))]));
}

function recovery(operation, item, detail, nextStep) {
  need('recover-saved').hidden = true;
  need('recovery-copy-details').hidden = true;
  need('recovery-copy-note').textContent = '';
  need('recovery-title').textContent = operation;
  const op = need('recovery-operation');
  op.textContent = operation;
  need('recovery-item').textContent = item;
  need('recovery-detail').textContent = detail;
  need('recovery-advice').textContent = nextStep;
  show('recovery');
}

// The screen buttons, Escape, and the review tabs.
function wire() {
  const to = (name) => () => show(name);
  for (const id of ['close-review', 'review-done', 'close-recovery', 'recovery-back', 'close-jobs', 'brand-home']) {
    need(id).addEventListener('click', to('transfer'));
  }
  need('open-review').addEventListener('click', to('review'));
  need('open-jobs').addEventListener('click', to('jobs'));
  need('show-recovery-history').addEventListener('click', to('jobs'));
  need('show-limits').addEventListener('click', () => { show('review'); pressTab('limits'); });
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || event.defaultPrevented) return;
    if (document.querySelector('dialog[open]') || document.body.classList.contains('opening-active')) return;
    if (['review', 'recovery', 'jobs'].includes(document.body.dataset.view)) { event.preventDefault(); show('transfer'); }
  });
  for (const tab of document.querySelectorAll('[data-review-tab]')) {
    tab.addEventListener('click', () => pressTab(tab.dataset.reviewTab));
  }
}

function pressTab(name) {
  const tab = document.querySelector(`[data-review-tab="${name}"]`);
  if (!tab) throw advice.fail(advice.trackControlsMissing, `no review tab "${name}"`);
  if (tab.getAttribute('aria-pressed') === 'true') return;
  motion.transition('tab', () => {
    for (const t of document.querySelectorAll('[data-review-tab]')) t.setAttribute('aria-pressed', String(t === tab));
    for (const page of document.querySelectorAll('[data-review-page]')) page.hidden = page.dataset.reviewPage !== name;
  });
}

export const workspaceViews = Object.freeze({
  show, history: () => show('jobs'), recovery, tone, status, state, inventory, wire, pressTab,
});
if (typeof window !== 'undefined') window.workspaceViews = workspaceViews;
