// The settings-side features of the main page: the brand header's name and credit from the host, the
// settings dialog, and the workspace preview publisher for the meadow. The walkthrough, appearance,
// graphics and problem report features come later.
import { failures } from './failures.js';
import { desktopBridge } from './desktop-bridge.js';
import { port } from './bridge-port.js';
import { installPreviewPublisher } from './native-preview-port.js';

function settingsDialog() {
  const dialog = document.getElementById('settings-dialog');
  document.getElementById('open-settings')?.addEventListener('click', () => { if (!dialog.open) dialog.showModal(); });
  document.getElementById('close-settings')?.addEventListener('click', () => dialog.close());
  dialog.addEventListener('click', (event) => { if (event.target === dialog) dialog.close(); });
}

async function brandHeader() {
  if (!port.insideApp()) return;
  try {
    const info = await port.aboutInfo();
    document.getElementById('brand-name').textContent = info.name;
    document.getElementById('brand-credit').textContent = `by ${info.publisher}`;
  } catch (error) {
    failures.degrade('show the brand header', error);
  }
}

// A small record of what the workspace shows, held for the meadow's sign.
const captureWorkspace = () => ({
  version: 1,
  viewport: { width: innerWidth, height: innerHeight },
  view: document.body.dataset.view ?? 'transfer',
  scroll: { x: scrollX, y: scrollY },
});

await brandHeader();
settingsDialog();
if (desktopBridge.available()) installPreviewPublisher({ capture: captureWorkspace, degrade: failures.degrade });
