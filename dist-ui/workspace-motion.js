// Workspace motion. The animated transitions come later; for now every change happens at once, inside
// the named transition, so callers already say which change is which.
export const workspaceMotion = Object.freeze({
  transition: (name, change) => change(),
  present: () => {},
  resetScroll: (view) => { view?.scrollTo?.(0, 0); },
});
if (typeof window !== 'undefined') window.workspaceMotion = workspaceMotion;
