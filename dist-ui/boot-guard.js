// The start-up guard: records how far the page's start got in the host's start-up log, and uncovers the
// workspace itself when the opening has not done so by the deadline. A deferred script, so it runs after
// the bridge module and before the page's other modules.
(() => {
  const script = document.currentScript;
  const deadline = Number(script?.dataset.deadlineMs);
  const bridge = window.desktopBridge;
  const inside = Boolean(bridge?.available());
  const failed = new Set();
  const degrade = (error) => {
    const cause = String(error?.detail ?? error?.message ?? error);
    if (failed.has(cause)) return;
    failed.add(cause);
    window.failures?.degrade('record the start', error);
  };
  const send = (command, args) => {
    if (!inside) return;
    try { bridge.invoke(command, args).catch(degrade); } catch (error) { degrade(error); }
  };
  const stage = (name) => send('boot_stage', { stage: name });
  const fact = (name, value) => send('boot_fact', { name, value: String(value) });

  document.addEventListener('boot-stage', (e) => stage(e.detail));
  document.addEventListener('boot-fact', (e) => { if (e.detail) fact(e.detail.name, e.detail.value); });
  stage('page-start');

  const supports = (...args) => (window.CSS?.supports ? (CSS.supports(...args) ? 'yes' : 'no') : 'no');
  fact('css-color-mix', supports('color', 'color-mix(in srgb, red 50%, blue)'));
  fact('css-has', supports('selector(:has(a))'));
  fact('css-layer', window.CSS?.supports && 'CSSLayerBlockRule' in window ? 'yes' : 'no');
  const version = (marker) => new RegExp(`${marker}([0-9.]+)`).exec(navigator.userAgent)?.[1] ?? 'none';
  fact('webkit', version('AppleWebKit/'));
  fact('safari', version('Version/'));

  // Colour mixing with a custom property: the engine must mix red and blue to purple.
  const probe = document.createElement('span');
  probe.hidden = true;
  probe.style.setProperty('--daw-probe', 'rgb(255, 0, 0)');
  probe.style.color = 'color-mix(in srgb, var(--daw-probe) 50%, rgb(0, 0, 255))';
  (document.body ?? document.documentElement).append(probe);
  const mixed = getComputedStyle(probe).color;
  probe.remove();
  fact('css-color-mix-var', mixed === 'rgb(128, 0, 128)' || /^color\(srgb 0\.5\d* 0 0\.5\d*\)$/.test(mixed) ? 'yes' : 'no');

  const fonts = () => {
    for (const [name, family] of [['font-content', 'PorterlyContent'], ['font-display', 'PorterlyDisplay']]) {
      document.fonts.load(`16px ${family}`).then((faces) => fact(name, faces.length ? 'loaded' : 'none'), () => fact(name, 'failed'));
    }
    document.fonts.ready.then(() => fact('fonts-status', document.fonts.status));
  };
  if (document.readyState === 'complete') fonts(); else addEventListener('load', fonts, { once: true });

  let errors = 0;
  addEventListener('error', (event) => {
    const target = event.target;
    if (target !== window && !(target instanceof HTMLScriptElement)) return;
    if (errors++ === 0) stage('script-error');
  }, true);

  const root = document.documentElement;
  let told = false;
  const uncovered = () => !root.classList.contains('intro-pending');
  const observer = new MutationObserver(() => {
    if (!told && uncovered()) { told = true; observer.disconnect(); stage('main-ready'); }
  });
  observer.observe(root, { attributes: true, attributeFilter: ['class'] });
  if (uncovered()) { told = true; observer.disconnect(); stage('main-ready'); }

  if (Number.isFinite(deadline) && deadline > 0) {
    setTimeout(() => {
      if (uncovered()) return;
      stage('watchdog');
      document.body.classList.remove('opening-active');
      const surface = document.getElementById('workspace-surface');
      if (surface) surface.inert = false;
      for (const id of ['native-intro-backdrop', 'native-intro-housing', 'native-intro-bezel', 'native-intro-host']) {
        const part = document.getElementById(id);
        if (part) part.hidden = true;
      }
      root.classList.remove('intro-pending');
    }, deadline);
  }
})();
