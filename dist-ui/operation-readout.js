// The elapsed time of a conversion, "MM:SS", repainted on each whole second while work runs.
export const formatElapsed = (ms) => {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  return `${String(Math.floor(seconds / 60)).padStart(2, '0')}:${String(seconds % 60).padStart(2, '0')}`;
};

export function startReadout(doc = document, now = () => performance.now()) {
  const block = doc.querySelector('.operation-readout');
  const time = doc.getElementById('operation-elapsed');
  const panel = doc.getElementById('result-panel');
  if (!block || !time || !panel) return () => {};
  let started = null;
  let elapsed = 0;
  let ran = false;
  let timer = null;
  const working = () => doc.body.dataset.working === 'true';

  function paint() {
    const seconds = Math.floor(elapsed / 1000);
    time.textContent = formatElapsed(elapsed);
    time.setAttribute('datetime', `PT${seconds}S`);
    block.hidden = !(working() || (ran && panel.dataset.tone === 'complete'));
  }
  function tick() {
    clearTimeout(timer);
    timer = null;
    if (!working() || started === null) return paint();
    elapsed = now() - started;
    paint();
    if (doc.visibilityState !== 'hidden') timer = setTimeout(tick, 1000 - (elapsed % 1000));
  }
  function update() {
    if (working() && started === null) { started = now(); elapsed = 0; ran = true; }
    else if (!working() && started !== null) { elapsed = now() - started; started = null; }
    tick();
  }
  const observer = new MutationObserver(update);
  observer.observe(doc.body, { attributes: true, attributeFilter: ['data-working'] });
  observer.observe(panel, { attributes: true, attributeFilter: ['data-tone'] });
  const onVisibility = () => { if (doc.visibilityState === 'hidden') { clearTimeout(timer); timer = null; } else tick(); };
  doc.addEventListener('visibilitychange', onVisibility);
  const stop = () => { observer.disconnect(); clearTimeout(timer); doc.removeEventListener('visibilitychange', onVisibility); };
  addEventListener('pagehide', stop, { once: true });
  update();
  return stop;
}
