// Records problems in the host's diagnostics log, degrades optional features quietly (once per feature
// and cause), and offers the user a "Copy details" button. Page global `failures`.
import { advice } from './advice.js';
import { desktopBridge } from './desktop-bridge.js';

// A host's advised-error object, already recorded in its log.
export const isHostAdvised = (e) => e !== null && typeof e === 'object' && !(e instanceof Error) &&
  ['what', 'safe', 'next', 'diagnostic_id'].every((k) => typeof e[k] === 'string');

export function createFailures({ bridge, texts, clipboard, documentOf }) {
  const degraded = new Set();

  function cause(error) {
    if (error instanceof Error) return typeof error.detail === 'string' ? error.detail : error.message;
    if (typeof error === 'string') return error;
    if (isHostAdvised(error)) return texts.compose(error);
    if (error !== null && typeof error === 'object') {
      if (typeof error.message === 'string') return error.message;
      if (typeof error.detail === 'string') return `${typeof error.operation === 'string' ? error.operation : ''}: ${error.detail}`;
    }
    return String(error);
  }

  async function report(operation, item, error) {
    try {
      const reference = await bridge.invoke('record_diagnostic', { record: { operation, item, cause: cause(error) } });
      return typeof reference === 'string' ? reference : null;
    } catch {
      return null;
    }
  }

  function degrade(feature, error) {
    const key = `${feature}|${cause(error)}`;
    if (degraded.has(key)) return;
    degraded.add(key);
    void report(feature, '', error);
  }

  function adviceFor(error, fallback) {
    if (typeof error === 'string') return error;
    if (error instanceof Error && error.advised) return error.message;
    if (isHostAdvised(error)) return texts.compose(error);
    return fallback;
  }

  async function reportUnlessRecorded(operation, item, error) {
    if (error !== null && typeof error === 'object' && typeof error.diagnostic_id === 'string') return error.diagnostic_id;
    return report(operation, item, error);
  }

  function offerCopy(buttonId, noteId, fetchText) {
    const doc = documentOf();
    const button = doc?.getElementById(buttonId);
    const note = doc?.getElementById(noteId);
    if (!button || button.tagName !== 'BUTTON' || !note) return;
    button.hidden = false;
    note.textContent = '';
    button.onclick = async () => {
      try {
        await clipboard(await fetchText());
        note.textContent = 'Details copied.';
      } catch {
        note.textContent = texts.copyDetailsFailed;
      }
    };
  }

  const localDetails = (record) =>
    `Porterly window diagnostic\noperation: ${record.operation}\nitem: ${record.item}\ncause 1: ${record.cause}\n`;

  async function reportAndOffer(operation, item, error, buttonId, noteId, known) {
    const reference = known ?? await report(operation, item, error);
    const local = localDetails({ operation, item, cause: cause(error) });
    offerCopy(buttonId, noteId, async () => {
      if (!reference) return local;
      try {
        const details = await bridge.invoke('diagnostic_details', { id: reference });
        return typeof details === 'string' ? details : local;
      } catch (refusal) {
        if ((refusal instanceof Error && refusal.advised) || isHostAdvised(refusal)) return local;
        throw refusal;
      }
    });
    return reference;
  }

  return Object.freeze({ cause, report, degrade, adviceFor, reportUnlessRecorded, offerCopy, reportAndOffer, localDetails });
}

const hasWindow = typeof window !== 'undefined';
export const failures = createFailures({
  bridge: desktopBridge,
  texts: advice,
  clipboard: (text) => navigator.clipboard.writeText(text),
  documentOf: () => (hasWindow ? document : null),
});
if (hasWindow) window.failures = failures;
