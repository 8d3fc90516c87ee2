// The transfer form's rules, free of the page: what blocks Convert, which controls are available, and the
// name of the new copy's folder.

// form: {busy, route, returning, source, handoff, output, acknowledged, reviewedSource, hasRoutes,
//        hasCompatibleRoutes, stepVolumeAvailable, active, hasResult, returnable}
export function convertBlocker(form) {
  if (form.busy) return null;
  if (!form.route) return { field: null, hint: 'Choose a project and a destination.' };
  if (!form.source) return { field: null, hint: 'Choose a project.' };
  if (form.returning && !form.handoff) return { field: null, hint: 'Choose the original handoff folder.' };
  if (!form.returning && form.reviewedSource !== form.source) return { field: null, hint: 'Review the project first.' };
  if (!form.output) return { field: 'output', hint: 'Choose where to save the new copy.' };
  if (!form.acknowledged) return { field: 'acknowledge', hint: 'Confirm the limits above to continue.' };
  return null;
}

export const reviewedThis = (form) => Boolean(form.source) && form.reviewedSource === form.source;

// Which controls are disabled and which elements hidden.
export function availability(form) {
  const needsRoute = form.busy || !form.route;
  const reviewed = reviewedThis(form);
  const disabled = {};
  for (const id of ['handoff', 'output', 'basic', 'acknowledge', 'return-stale', 'browse-handoff', 'browse-output']) disabled[id] = needsRoute;
  for (const id of ['recovery', 'render-joins', 'comp-media', 'preserve-source-mix', 'browse-comp-media', 'recover', 'recover-saved']) disabled[id] = form.busy;
  disabled.direction = form.busy || (!form.route && !form.hasCompatibleRoutes);
  disabled.source = form.busy || !form.hasRoutes;
  disabled['browse-source'] = disabled.source;
  disabled['step-volume'] = form.busy || !form.stepVolumeAvailable;
  disabled.review = needsRoute || !form.source;
  disabled.convert = form.busy || convertBlocker(form) !== null;
  disabled['open-review'] = needsRoute || !(form.returning || reviewed);
  disabled.cancel = !form.active;
  const noResult = !form.hasResult || form.busy;
  const hidden = {
    'publication-fields': !(form.returning || reviewed),
    cancel: !form.busy || !form.active,
    'open-result': noResult,
    'reveal-result': noResult,
    'copy-path': noResult,
    'return-result': noResult || !form.returnable,
  };
  return { disabled, hidden };
}

const pad = (n) => String(n).padStart(2, '0');

// "<name> - <destination> - <YYYY-MM-DD> <HHMMSS>" in local time.
export function outputFolderName(source, destination, now = new Date()) {
  const segments = String(source ?? '').split(/[\\/]/);
  let name = segments[segments.length - 1];
  const dot = name.lastIndexOf('.');
  if (dot >= 0) name = name.slice(0, dot);
  name = name.replace(/[\\/:*?"<>|]/g, '-').trim() || 'Project';
  const date = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
  const time = `${pad(now.getHours())}${pad(now.getMinutes())}${pad(now.getSeconds())}`;
  return `${name} - ${destination || 'Copy'} - ${date} ${time}`;
}

// The last segment of a path, for the headings that name a project.
export const lastSegment = (path) => {
  const segments = String(path ?? '').split(/[\\/]/).filter(Boolean);
  return segments.length ? segments[segments.length - 1] : '';
};
