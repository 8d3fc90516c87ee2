// The only code that touches the window shell's page API. The host injects that API at document start
// as `window.__porterlyShell` over its script-message channel:
//   invoke(command, args) -> promise of the reply; a refusal rejects with the host's value (an advised
//                            error object, a Failure object, or plain text)
//   listen(event, handler) -> promise of an unsubscribe function; handler receives the event's payload
//   emitTo(label, event, payload) -> promise; delivers the event to the window with that label
// Everything else in the pages goes through `desktopBridge`.
import { advice } from './advice.js';

export function createCheckers(texts) {
  const check = (ok, what) => (value) => {
    if (ok(value)) return value;
    throw texts.fail(texts.malformedReply(), `expected ${what}, got ${texts.describe(value)}`);
  };
  return Object.freeze({
    object: check((v) => v !== null && typeof v === 'object' && !Array.isArray(v), 'an object'),
    string: check((v) => typeof v === 'string', 'text'),
    boolean: check((v) => v === true || v === false, 'yes or no'),
    count: check((v) => Number.isSafeInteger(v) && v >= 0, 'a whole number'),
  });
}

export function createDesktopBridge(texts, shellOf) {
  const shell = () => {
    const api = shellOf();
    if (!api || typeof api.invoke !== 'function') throw texts.fail(texts.noBridge, 'the window shell is not here');
    return api;
  };
  return Object.freeze({
    available: () => typeof shellOf()?.invoke === 'function',
    invoke: async (command, args = {}) => shell().invoke(command, args),
    listen: async (name, handler) => shell().listen(name, handler),
    emitTo: async (target, name, payload) => shell().emitTo(target, name, payload),
    ...createCheckers(texts),
  });
}

const hasWindow = typeof window !== 'undefined';
export const desktopBridge = createDesktopBridge(advice, () => (hasWindow ? window.__porterlyShell : undefined));
if (hasWindow) window.desktopBridge = desktopBridge;
