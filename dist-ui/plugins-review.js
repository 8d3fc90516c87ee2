// The plugins page of the review screen: what the conversion does with each plugin.
import { advice } from './advice.js';
import { make } from './dom.js';
import { workspaceViews } from './views.js';

function need(id) {
  const element = document.getElementById(id);
  if (!element) throw advice.fail(advice.missingControl(), `no element "${id}"`);
  return element;
}
const part = (tag, name, ...children) => make(tag, { 'data-plugins': name }, ...children);

function show(plugins) {
  const page = need('plugins-page');
  const heading = need('plugins-heading');
  const keep = need('plugins-keep');
  const editing = need('plugins-editing');
  const tab = need('plugins-tab');
  keep.replaceChildren();
  editing.replaceChildren();
  if (!plugins) {
    if (tab.getAttribute('aria-pressed') === 'true') workspaceViews.pressTab('playback');
    tab.hidden = true;
    heading.textContent = '';
    page.dataset.empty = 'true';
    editing.hidden = true;
    return;
  }
  tab.hidden = false;
  page.dataset.empty = 'false';
  heading.textContent = plugins.heading;
  heading.dataset.plugins = 'heading';
  const rows = make('ul', { className: 'plugins-list' }, ...plugins.keep.rows.map((row) => {
    const item = part('li', 'row', part('strong', 'name', row.name), ' ', part('span', 'format', row.format), part('p', 'outcome', row.outcome));
    item.dataset.carried = String(row.carried);
    return item;
  }));
  keep.append(part('h3', 'keep-title', plugins.keep.title), part('p', 'keep-what', plugins.keep.what), rows,
    ...plugins.keep.extra.map((line) => part('p', 'extra', line)), part('p', 'warning', plugins.keep.warning));
  if (plugins.editing) {
    editing.append(part('h3', 'editing-title', plugins.editing.title), part('p', 'editing-what', plugins.editing.what));
    editing.dataset.plugins = 'editing';
    editing.hidden = false;
  } else {
    editing.hidden = true;
  }
}

export const pluginsReview = Object.freeze({ show });
if (typeof window !== 'undefined') window.pluginsReview = pluginsReview;
