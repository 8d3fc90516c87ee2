// The reviewed binding: proof that the project about to be converted is the one that was reviewed,
// with the output chosen for it. Route ids and revisions pass through identity functions that only
// mark what they are.

export const mintRouteId = (id) => id;
export const mintRevision = (revision) => revision;

// reviewed: {source, revision} or null. Gives the frozen binding or null.
export function admitReviewed(reviewed, source, route, output) {
  if (!reviewed) return null;
  const trimmedSource = String(source ?? '').trim();
  const trimmedOutput = String(output ?? '').trim();
  if (!trimmedSource || trimmedSource !== reviewed.source || !trimmedOutput) return null;
  return Object.freeze({ source: trimmedSource, revision: reviewed.revision, route, output: trimmedOutput });
}
