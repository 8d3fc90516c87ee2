// Draws the recent jobs as the host groups them, with one key per action and the clear button, and the
// summary line, the Jobs badge and the Jobs button's label.
import { make, key } from './dom.js';

// list: the list element; view: the read history; onAction(name, id); onClear().
function render(list, view, onAction, onClear) {
  list.replaceChildren();
  if (view.groups.length === 0) return;
  for (const group of view.groups) {
    const section = make('section', { className: 'jobs-group' });
    if (group.heading) section.append(make('h2', {}, group.heading));
    for (const row of group.rows) {
      const entry = make('div', { className: 'job', 'data-state': row.state },
        make('span', { className: 'job-title' }, row.title), make('span', { className: 'job-state' }, row.status));
      if (row.actions.length) {
        const actions = make('div', { className: 'job-actions' });
        for (const action of row.actions) {
          const button = key(action.label, 3, { 'data-action': action.name, 'data-job': row.id });
          button.addEventListener('click', () => onAction(action.name, row.id));
          actions.append(button);
        }
        entry.append(actions);
      }
      section.append(entry);
    }
    list.append(section);
  }
  if (view.clear) {
    const clear = make('button', { type: 'button', className: 'part key legend jobs-clear', 'data-control': 'key', 'data-rank': '3' }, view.clear.label);
    clear.addEventListener('click', () => onClear());
    list.append(clear);
  }
}

function showSummary({ summary, badge, trigger }, text, attention) {
  summary.textContent = text;
  badge.textContent = String(attention);
  badge.hidden = attention === 0;
  trigger.setAttribute('aria-label', attention ? `Recent jobs and recovery, ${attention} need attention` : 'Recent jobs and recovery');
}

export const savedJobsView = Object.freeze({ render, showSummary });
if (typeof window !== 'undefined') window.savedJobsView = savedJobsView;
