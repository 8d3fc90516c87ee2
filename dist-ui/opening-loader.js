// The opening sequence comes later; until then it is skipped and the workspace uncovered at once.
(() => {
  const tell = (type, detail) => document.dispatchEvent(new CustomEvent(type, { detail }));
  tell('boot-fact', { name: 'opening-skipped-reason', value: 'not-built' });
  tell('boot-stage', 'opening-skipped');
  document.body.classList.remove('opening-active');
  document.documentElement.classList.remove('intro-pending');
})();
