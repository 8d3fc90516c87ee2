// The main page's start, once every module has run: the catalog load, the form, dropped files, the menu
// bridge, and the page-wide traps for errors nobody else caught.
import { advice } from './advice.js';
import { failures } from './failures.js';
import { desktopBridge } from './desktop-bridge.js';
import { port } from './bridge-port.js';
import { begin, transition } from './state/workflow.js';
import { showCatalog, showFailure } from './catalog-presenter.js';
import { app, drop } from './app.js';
import { menuBridge } from './menu-bridge.js';
import { workspaceViews } from './views.js';
import { startReadout } from './operation-readout.js';

// ports: {loadCatalog, describeFailure, recordDiagnostic, diagnosticDetails, showCatalog, showFailure, offerCopy, localDetails}
export function createApp(ports) {
  let current = null;
  let lastRecord = null;
  const effects = {
    loadCatalog: () => ports.loadCatalog().then((catalog) => dispatch({ type: 'loaded', catalog }),
      (error) => dispatch({ type: 'failed', ...ports.describeFailure(error) })),
    showCatalog: (e) => ports.showCatalog(e.catalog),
    showFailure: (e) => ports.showFailure(e.message),
    record: (e) => {
      lastRecord = e.record;
      return ports.recordDiagnostic(e.record).then((reference) => dispatch({ type: 'recorded', reference }),
        () => ports.offerCopy(async () => ports.localDetails(e.record)));
    },
    offerDetails: (e) => ports.offerCopy(async () => {
      const details = await ports.diagnosticDetails(e.reference);
      return details ?? (lastRecord ? ports.localDetails(lastRecord) : '');
    }),
  };
  function dispatch(event) {
    const next = transition(current, event);
    current = next.state;
    return Promise.all(next.effects.map((effect) => effects[effect.type](effect)));
  }
  return {
    state: () => current,
    start: () => { const first = begin(); current = first.state; return Promise.all(first.effects.map((e) => effects[e.type](e))); },
  };
}

// Page-wide traps: a rejection or script error nobody handled is shown once at a time.
let trapping = false;
function trap(error) {
  if (trapping) return;
  trapping = true;
  try {
    app.ctx.showError(error, 'Porterly stopped one action unexpectedly', advice.unexpected);
  } finally {
    trapping = false;
  }
}
addEventListener('unhandledrejection', (event) => { event.preventDefault(); trap(event.reason); });
addEventListener('error', (event) => { if (event.target === window) trap(event.error ?? event.message); });

const catalog = createApp({
  loadCatalog: port.loadCatalog, describeFailure: port.describeFailure,
  recordDiagnostic: port.recordDiagnostic, diagnosticDetails: port.diagnosticDetails,
  showCatalog, showFailure, localDetails: failures.localDetails,
  offerCopy: (fetchText) => failures.offerCopy('copy-details', 'copy-details-note', fetchText),
});
void catalog.start();
startReadout();
document.dispatchEvent(new CustomEvent('boot-stage', { detail: 'modules-loaded' }));

if (desktopBridge.available()) {
  const menu = menuBridge.create({ document, window, bridge: desktopBridge, port, views: workspaceViews, degrade: failures.degrade });
  menu.start();
  addEventListener('pagehide', () => menu.stop(), { once: true });
  port.onDrop((paths) => void drop(paths)).catch((error) => failures.degrade('listen for dropped files', error));
}
void app.start();
