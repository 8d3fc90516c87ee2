// Connects the application menu to the main page: runs the choices the host forwards as "porterly-menu"
// and keeps each menu item enabled exactly when its page control is usable, through `menu_availability`.

export const MENU_EVENT = 'porterly-menu';
const SCREENS = new Set(['transfer-view', 'review-view', 'recovery-view', 'jobs-view']);

// id: [screen to show first or null, control to click or null, always enabled]
const CHOICES = [
  ['settings', null, 'open-settings'],
  ['choose-project', 'transfer', 'browse-source'],
  ['choose-output', 'transfer', 'browse-output'],
  ['convert', 'transfer', 'convert'],
  ['cancel', 'transfer', 'cancel'],
  ['open-result', 'transfer', 'open-result'],
  ['reveal-result', 'transfer', 'reveal-result'],
  ['return-result', 'transfer', 'return-result'],
  ['view-transfer', 'transfer', null],
  ['view-review', null, 'open-review'],
  ['view-history', 'jobs', null],
];
export const choiceIds = Object.freeze(CHOICES.map(([id]) => id));

// env: {document, window, bridge (desktopBridge), port, views {show}, degrade(feature, error)}
export function create(env) {
  const doc = env.document;
  let focused = typeof doc.hasFocus === 'function' ? doc.hasFocus() : true;
  let lastSent = null;
  let pending = false;
  let stopped = false;
  const disposers = [];

  function usable(id) {
    const el = doc.getElementById(id);
    if (!el || el.disabled) return false;
    for (let node = el; node && node !== doc.body; node = node.parentElement) {
      if (node.hidden && !SCREENS.has(node.id)) return false;
    }
    return true;
  }
  const inert = () => !focused || doc.body.classList.contains('opening-active') ||
    Boolean(doc.getElementById('settings-dialog')?.open);

  function snapshot() {
    const blocked = inert();
    const enabled = {};
    for (const [id, , control] of CHOICES) enabled[id] = !blocked && (control === null || usable(control));
    return enabled;
  }

  async function sync() {
    if (stopped) return;
    const enabled = snapshot();
    const text = JSON.stringify(enabled);
    if (text === lastSent) return;
    lastSent = text;
    try {
      await env.port.menuAvailability(enabled);
    } catch (error) {
      lastSent = null;
      env.degrade('update the menu', error);
    }
  }
  function schedule() {
    if (pending) return;
    pending = true;
    queueMicrotask(() => { pending = false; void sync(); });
  }

  function run(id) {
    const choice = CHOICES.find(([c]) => c === id);
    if (!choice || !snapshot()[id]) return;
    try {
      const [, screen, control] = choice;
      if (screen) env.views.show(screen);
      if (control) doc.getElementById(control).click();
    } catch (error) {
      env.degrade(`run the ${id} menu choice`, error);
    }
  }

  function start() {
    const observer = new MutationObserver(schedule);
    observer.observe(doc.body, { subtree: true, attributes: true, attributeFilter: ['disabled', 'hidden', 'open', 'class'] });
    disposers.push(() => observer.disconnect());
    const onFocus = () => { focused = true; schedule(); };
    const onBlur = () => { focused = false; schedule(); };
    env.window.addEventListener('focus', onFocus);
    env.window.addEventListener('blur', onBlur);
    disposers.push(() => { env.window.removeEventListener('focus', onFocus); env.window.removeEventListener('blur', onBlur); });
    env.bridge.listen(MENU_EVENT, (payload) => { if (typeof payload === 'string') run(payload); }).then(
      (unlisten) => { if (stopped) unlisten(); else disposers.push(unlisten); },
      (error) => env.degrade('listen for menu choices', error));
    void sync();
  }

  function stop() {
    stopped = true;
    while (disposers.length) disposers.pop()();
  }

  return { start, stop, run, snapshot, sync, schedule };
}

export const menuBridge = Object.freeze({ create, choiceIds });
if (typeof window !== 'undefined') window.menuBridge = menuBridge;
