// Element lookups that fail with a user text when the page is not what the code expects.
import { advice } from './advice.js';

export function el(id) {
  const element = document.getElementById(id);
  if (!element) throw advice.fail(advice.missingControl(), `control "${id}" is missing`);
  return element;
}
const wrong = (id, what) => advice.fail(advice.wrongControl(), `control "${id}" ${what}`);
export function field(id) {
  const element = el(id);
  if (!(element instanceof HTMLInputElement || element instanceof HTMLSelectElement)) throw wrong(id, 'is the wrong kind of control');
  return element;
}
export function button(id) {
  const element = el(id);
  if (!(element instanceof HTMLButtonElement)) throw wrong(id, 'is not a button');
  return element;
}
export function checkbox(id) {
  const element = el(id);
  if (!(element instanceof HTMLInputElement) || element.type !== 'checkbox') throw wrong(id, 'is not a checkbox');
  return element;
}
export const checked = (id) => {
  const element = document.getElementById(id);
  return element instanceof HTMLInputElement && element.checked;
};

// Makes an element with attributes and children (text or nodes).
export function make(tag, attributes = {}, ...children) {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name === 'className') element.className = value;
    else if (name === 'text') element.textContent = value;
    else element.setAttribute(name, value);
  }
  element.append(...children);
  return element;
}

// A key control as every page draws it.
export const key = (label, rank = 3, extra = {}) =>
  make('button', { type: 'button', className: 'part key', 'data-control': 'key', 'data-rank': String(rank), ...extra }, label);
