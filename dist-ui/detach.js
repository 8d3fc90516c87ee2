// Runs an asynchronous handler without making the event listener wait for it; a failure goes on to the
// page-wide trap for unhandled rejections.
export const detach = (handler) => (...args) => { void handler(...args); };
