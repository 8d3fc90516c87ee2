// The reviewed project's track list on the transfer screen: the tracks that need a decision (or all of
// them, with a search), each a row that opens the track on the review screen.
import { advice } from './advice.js';
import { make } from './dom.js';

const IDS = ['handoff-track-review', 'handoff-track-heading', 'handoff-track-toggle', 'handoff-track-search', 'handoff-track-list', 'review-track-context'];

export const needsReview = (track) => track.requires_playback_choice || track.processing_names.length > 0;

export function trackFacts(track) {
  const facts = `${track.audio_clips} audio clips · ${track.midi_regions} MIDI regions · ${track.midi_notes} notes`;
  return track.muted ? `${facts} · Muted` : facts;
}
export function treatment(track) {
  if (track.requires_playback_choice) return 'Choose instrument playback';
  if (track.processing_names.length) return 'Source processing retained for return';
  return 'View track';
}
export function matches(track, search) {
  const wanted = search.trim().toLowerCase();
  return `${track.track_name} ${track.processing_names.join(' ')}`.toLowerCase().includes(wanted);
}

function createHandoffReview(doc) {
  const missing = IDS.filter((id) => !doc.getElementById(id));
  if (missing.length) throw advice.fail(advice.trackControlsMissing, `no element "${missing[0]}"`);
  const [section, heading, toggle, search, list, context] = IDS.map((id) => doc.getElementById(id));
  let tracks = [];
  let onOpen = () => {};
  let all = false;
  let busy = false;

  function render() {
    section.hidden = tracks.length === 0;
    const anyNeeds = tracks.some(needsReview);
    heading.textContent = all ? 'Session tracks' : anyNeeds ? 'Tracks to review' : 'Session reviewed';
    toggle.textContent = all ? 'Show tracks to review' : `See all ${tracks.length} tracks`;
    toggle.setAttribute('aria-pressed', String(all));
    toggle.disabled = busy;
    search.hidden = !all;
    search.disabled = busy;
    const shown = tracks.filter((t) => (all || needsReview(t)) && matches(t, search.value));
    if (shown.length === 0) {
      list.replaceChildren(make('p', { className: 'muted track-empty' }, all
        ? 'No matching tracks. Try a different name.'
        : 'No per-track playback choices or source processing were reported. Review automation and editing limits before converting.'));
      return;
    }
    list.replaceChildren(...shown.map((track) => {
      const row = make('button', { type: 'button', className: 'track-row', 'data-track': track.track_identity },
        make('strong', {}, track.track_name), make('span', { className: 'track-facts' }, trackFacts(track)));
      if (track.processing_names.length) row.append(make('span', { className: 'track-processing' }, track.processing_names.join(' · ')));
      row.append(make('span', { className: 'track-treatment' }, treatment(track)));
      row.disabled = busy;
      row.addEventListener('click', () => { if (!busy) onOpen(track); });
      return row;
    }));
  }

  toggle.addEventListener('click', () => {
    all = !all;
    search.value = '';
    render();
    if (all) search.focus();
  });
  search.addEventListener('input', render);

  return Object.freeze({
    show(newTracks, open) { tracks = newTracks; onOpen = open; all = false; search.value = ''; render(); },
    clear() { tracks = []; all = false; search.value = ''; list.replaceChildren(); section.hidden = true; context.hidden = true; },
    setBusy(value) { busy = value; if (tracks.length) render(); },
  });
}

export const handoffReview = typeof document !== 'undefined' ? createHandoffReview(document) : null;
if (typeof window !== 'undefined') window.handoffReview = handoffReview;
