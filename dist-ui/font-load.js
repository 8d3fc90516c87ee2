// Registers the two embedded faces from generated/font-data.js. Runs once, as a deferred script before the
// page's modules, so the failure reporter may not exist yet: reports wait for the document to be parsed.
(() => {
  const fact = (value) =>
    document.dispatchEvent(new CustomEvent('boot-fact', { detail: { name: 'font-fallback', value } }));
  const degrade = (error) => {
    const send = () => window.failures?.degrade('load a font', error);
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', send, { once: true });
    else send();
  };
  const fail = (error) => { fact('failed'); degrade(error); };

  const table = window.dawFontData;
  if (!table || typeof table !== 'object' || !document.fonts || typeof FontFace !== 'function') {
    fail(new Error('the embedded fonts are not available'));
    return;
  }
  const decode = (text) => {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  };
  let loads;
  try {
    loads = Object.entries(table).map(([family, data]) => {
      const face = new FontFace(family, decode(data));
      document.fonts.add(face);
      return face.load();
    });
  } catch (error) {
    fail(error);
    return;
  }
  Promise.all(loads).then(() => fact('loaded'), fail);
})();
