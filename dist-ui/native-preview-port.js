// Carries the workspace preview between the main and meadow windows over two events: the meadow asks
// with a fresh request id, the main window answers with the snapshot it holds.
import { desktopBridge } from './desktop-bridge.js';

export const REQUEST_EVENT = 'porterly-workspace-preview-request';
export const REPLY_EVENT = 'porterly-workspace-preview-reply';
export const PREVIEW_TIMEOUT_MS = 8000;
const REQUEST_ID = /^[0-9a-f]{32}$/;

export function newRequestId(random = (words) => crypto.getRandomValues(words)) {
  return Array.from(random(new Uint32Array(4)), (w) => w.toString(16).padStart(8, '0')).join('');
}

// main window. capture() gives a new snapshot of the workspace.
export function installPreviewPublisher({ bridge = desktopBridge, capture, degrade, target = window } = {}) {
  let held = null;
  let unlisten = null;
  let stopped = false;
  bridge.listen(REQUEST_EVENT, (payload) => {
    if (!payload || typeof payload !== 'object' || typeof payload.requestId !== 'string') return;
    if (!REQUEST_ID.test(payload.requestId) || held === null) return;
    bridge.emitTo('meadow', REPLY_EVENT, { requestId: payload.requestId, snapshot: held })
      .catch((error) => degrade('deliver the workspace preview to the meadow', error));
  }).then((u) => { if (stopped) u(); else unlisten = u; }, (error) => degrade('deliver the workspace preview to the meadow', error));
  target.addEventListener('pagehide', () => { held = null; stopped = true; unlisten?.(); }, { once: true });
  return { capture: () => { held = capture(); return held; }, clear: () => { held = null; } };
}

// meadow window. validate(value) gives the snapshot or throws; show(snapshot) paints it.
export async function receiveWorkspacePreview(show, { bridge = desktopBridge, validate = (v) => v, timeoutMs = PREVIEW_TIMEOUT_MS } = {}) {
  const requestId = newRequestId();
  let timer;
  let ended = false;
  let unlisten = null;
  const release = () => { ended = true; clearTimeout(timer); unlisten?.(); };
  try {
    const snapshot = await new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error('Workspace preview timed out')), timeoutMs);
      bridge.listen(REPLY_EVENT, (payload) => {
        if (!payload || typeof payload !== 'object' || payload.requestId !== requestId) return;
        try { resolve(validate(payload.snapshot)); } catch (error) { reject(error); }
      }).then((u) => {
        if (ended) { u(); return; }
        unlisten = u;
        return bridge.emitTo('main', REQUEST_EVENT, { requestId });
      }).catch(reject);
    });
    clearTimeout(timer);
    show(snapshot);
    return () => { ended = true; unlisten?.(); };
  } catch (error) {
    release();
    throw error;
  }
}
