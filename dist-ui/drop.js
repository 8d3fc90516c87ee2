// Files dropped on the window: one project becomes the source; several are refused.
import { advice } from './advice.js';

export function createDrop(ctx) {
  return async function dropped(paths) {
    const source = document.getElementById('source');
    if (!source || source.disabled || paths.length === 0) return;
    const note = document.getElementById('drop-note');
    if (paths.length > 1) {
      note.textContent = advice.dropOneProject;
      note.hidden = false;
      return;
    }
    await ctx.takeProject(paths[0], 'Porterly could not check that item. Nothing was changed. Choose the project with Choose project.');
  };
}
