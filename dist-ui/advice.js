// The page's catalogue of problem texts: what happened, what is safe, what to do next.
// Page global `advice`; also importable, as it touches nothing of the page.

const S1 = 'Nothing was changed.';
const S2 = 'Your projects and any output folders are untouched.';
const S3 = 'Quit and reopen Porterly; if it happens again, reinstall the app.';
const S4 = 'Update Porterly, then try again.';
const S5 = 'Part of the Porterly window did not load.';
const S6 = 'Your files are not affected.';
const S7 = 'Your projects are untouched.';
const S8 = 'The conversion and its output folder are kept.';
const S9 = 'Your project is unchanged.';
const S10 = 'Your work is unchanged.';
const S11 = 'Your workspace and conversions are not affected.';
const S12 = 'Your workspace is unchanged.';
const S13 = 'Choose Reopen meadow, or use Back to Porterly.';

const compose = ({ what, safe, next }) => `${what} ${safe} ${next}`;

// name: [kind, what, safe, next]; a function for `what` makes the entry a function of its argument.
const entries = {
  malformedReply: ['reply-unreadable', 'Porterly got a reply it could not read.', S1,
    'Quit and reopen Porterly, then check Recent jobs before converting again, and keep every output folder.', true],
  missingControl: ['window-part-missing', S5, S6, S3, true],
  wrongControl: ['window-part-missing', S5, S6, S3, true],
  noBridge: ['needs-app', 'Porterly cannot choose files or convert projects from here.', S1,
    'Open the Porterly app on your computer instead.'],
  catalogLoadFailed: ['catalog-unavailable', 'Porterly could not load its list of supported conversions.', S2, S3],
  dropOneProject: ['input-not-accepted',
    'Porterly converts one project at a time, so nothing was changed by dropping several items.', S7,
    'Drop a single project, or choose one with Choose project.'],
  copyDetailsFailed: ['diagnostic-not-recorded', 'Porterly could not copy the details.', 'Your work is untouched.',
    'Select the message above and copy it yourself, or try Copy details again.'],
  reportUnavailable: ['optional-feature-unavailable', 'Porterly could not prepare the problem report.', S10,
    'Try Report a problem again, or use Support Fernhollow and describe what happened.'],
  reportNotCopied: ['diagnostic-not-recorded', 'Porterly could not copy the report.', S10,
    'Select the report text yourself and copy it, or try Copy report again.'],
  noAdapters: ['catalog-unavailable',
    'Porterly found no conversions it can run, so nothing can be converted yet.', S2, S3],
  duplicateRoute: ['catalog-unavailable',
    'Porterly lists one conversion twice, so it cannot tell which one to use.', S2, S3, true],
  newerInterface: ['version-mismatch',
    'This conversion needs a newer version of Porterly than the one running.', S2, S4, true],
  unknownAudioAdapter: ['version-mismatch',
    'This conversion uses an audio option this version of Porterly does not know.', S2, S4, true],
  jobNotFound: ['conversion-not-tracked',
    'Porterly can no longer find the conversion it was tracking, so it cannot tell whether it finished.', S7,
    'Open Recent jobs & recovery to check its result before converting again, and keep any output folder.'],
  unknownJobState: ['conversion-not-tracked', 'Porterly could not tell how the conversion is going.',
    'Nothing was changed, and its output folder is kept.',
    'Check Recent jobs & recovery before trying again, and keep its output folder untouched.', true],
  unknownResultKind: ['version-mismatch', 'Porterly could not read how this conversion finished.', S8,
    'Update Porterly, then review it again.', true],
  reviewUnreadable: ['project-unreadable', (part = '') => `Porterly could not read the review of ${part}.`, S9,
    'Choose Review project again, and update Porterly if it repeats.'],
  historyUnreadable: ['saved-job-unreadable', 'Porterly could not read its list of recent conversions.',
    'Your conversions and output folders are untouched.',
    'Quit and reopen Porterly, and keep the output folders if it repeats.'],
  savedJobStateUnknown: ['saved-job-unreadable', 'Porterly could not tell how this saved conversion ended.', S8,
    'Keep them untouched, and update Porterly before checking it again.', true],
  returnAdapterUnavailable: ['return-not-possible', 'Porterly cannot send edits back for this conversion right now.',
    'The folder Porterly made is untouched.', 'Quit and reopen Porterly, then try again.'],
  returnMismatch: ['return-not-possible',
    'The edited project does not match the conversion it is being sent back to.', S1,
    "Choose the saved project from that conversion's destination DAW, then try again."],
  settingsUnavailable: ['window-part-missing', 'Settings could not open.', S10, S3],
  unknownView: ['window-part-missing', S5, S10, S3, true],
  trackControlsMissing: ['window-part-missing', 'The track review did not load.', S9, S3],
  unexpected: ['unexpected', 'Something stopped unexpectedly.',
    'Your projects are untouched, and a conversion that was running keeps going and is saved.',
    'Check Recent jobs & recovery before starting another, and quit and reopen Porterly if it happens again.'],
  meadowNoGraphics: ['optional-feature-unavailable', "This computer's graphics could not start the meadow.", S11,
    'Choose Back to Porterly; if it keeps happening, update your operating system and try again.'],
  meadowStartFailed: ['optional-feature-unavailable',
    "The meadow's graphics could not be prepared on this computer.", S12,
    'Choose Reopen meadow, and if it fails again choose Back to Porterly.'],
  meadowStopped: ['optional-feature-unavailable', 'The meadow stopped.', S12,
    'Choose Reopen meadow; if it repeats, open Settings and choose Low power under Graphics.'],
  meadowStalled: ['optional-feature-unavailable', (stage = '') => `The meadow stopped while ${stage}.`, S12, S13],
  meadowDidNotDraw: ['optional-feature-unavailable', 'The meadow did not draw.', S12, S13],
  meadowGraphicsLost: ['optional-feature-unavailable',
    "The meadow stopped because your computer's graphics were interrupted, which can happen when it sleeps.", S11,
    'Choose Reopen meadow to start again.'],
  meadowCloseFailed: ['optional-feature-unavailable', 'The meadow window could not close itself.', S12,
    'Close the meadow with its title-bar button, then select the Porterly window.'],
  meadowPreviewUnavailable: ['optional-feature-unavailable',
    'The workspace preview could not load, so the sign in the meadow stays blank.', S12,
    'Choose Back to Porterly to return to your work.'],
  meadowNeedsApp: ['needs-app', 'The meadow opens from inside the Porterly app.', S1,
    'Open the Porterly app on your computer, then try again.'],
  meadowCouldNotOpen: ['optional-feature-unavailable', 'The meadow could not open.', S12,
    'Try again from Settings; if it repeats, quit and reopen Porterly.'],
  aboutNoBridge: ['needs-app', 'About opens from inside Porterly.', S1, 'Choose About Porterly in the Porterly menu.'],
  aboutUnavailable: ['optional-feature-unavailable', 'Porterly could not read its own version details.', S1,
    'Close About and open it again; if it repeats, quit and reopen Porterly.'],
};

function describe(value) {
  if (value === null) return 'nothing';
  if (Array.isArray(value)) return 'a list';
  return typeof value;
}

function fail(message, detail) {
  const error = new Error(message);
  error.advised = true;
  if (detail !== undefined) error.detail = detail;
  return error;
}

const catalogue = { describe, fail, compose };
const kinds = {};
for (const [name, [kind, what, safe, next, isFunction]] of Object.entries(entries)) {
  kinds[name] = kind;
  if (typeof what === 'function') catalogue[name] = (arg) => compose({ what: what(arg), safe, next });
  else if (isFunction) catalogue[name] = () => compose({ what, safe, next });
  else catalogue[name] = compose({ what, safe, next });
}
catalogue.kindOf = (name) => kinds[name];

export const advice = Object.freeze(catalogue);
if (typeof window !== 'undefined') window.advice = advice;
