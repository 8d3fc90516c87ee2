// The working animation of the result panel. The tile sweep comes later; for now the sequence only
// marks the panel and is finished at once.
export function createSequence(panel) {
  return {
    begin: () => panel?.setAttribute('data-sequence', 'working'),
    abort: () => panel?.removeAttribute('data-sequence'),
    finished: async () => { panel?.removeAttribute('data-sequence'); },
  };
}
