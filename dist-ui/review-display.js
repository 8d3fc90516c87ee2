// Shows a finished review: the track list, the held review, the totals, the playback choice rows, the
// plugins page and the volume offer; and opens a track on the review screen.
import { el, make, key } from './dom.js';
import { handoffReview } from './handoff-review.js';
import { pluginsReview } from './plugins-review.js';
import { advice } from './advice.js';

export function createReviewDisplay(ctx) {
  // Each row: {identity, input, choose, midiOnly (instruments only)}
  let rows = [];

  function choiceRow(container, entry, instrument) {
    const inputId = `render-${entry.track_identity}`;
    const input = make('input', { type: 'text', id: inputId, spellcheck: 'false', autocomplete: 'off',
      placeholder: instrument ? 'Full-track audio export' : 'Optional full-track export' });
    const choose = key('Choose audio', 3);
    const row = make('div', { className: 'choice-row' }, make('label', { for: inputId }, entry.label), input, choose);
    const record = { identity: entry.track_identity, input, choose, midiOnly: null };
    if (instrument) {
      const box = make('input', { type: 'checkbox', id: `midi-only-${entry.track_identity}` });
      row.append(make('label', { className: 'check' }, box, ' MIDI only - no instrument sound'));
      box.addEventListener('change', () => { if (box.checked) input.value = ''; ctx.controls(); });
      record.midiOnly = box;
    }
    input.addEventListener('input', () => { if (input.value.trim() && record.midiOnly) record.midiOnly.checked = false; ctx.controls(); });
    choose.addEventListener('click', async () => {
      try {
        const path = await ctx.port.pickPath({ folder: false, audio: true });
        if (path === null) return;
        input.value = path;
        if (record.midiOnly) record.midiOnly.checked = false;
        ctx.controls();
      } catch (error) {
        ctx.showError(error, 'Audio chooser unavailable', 'Try Choose audio again, or enter the full path to an existing recording.');
      }
    });
    container.append(row);
    rows.push(record);
  }

  function clearChoices() {
    rows = [];
    el('sound-references').replaceChildren();
    el('audio-playback-references').replaceChildren();
    el('sound-fields').hidden = true;
    el('audio-playback-fields').hidden = true;
    el('volume-fields').hidden = true;
  }

  function openTrack(track) {
    if (ctx.busy()) return;
    ctx.views.show('review');
    const context = el('review-track-context');
    el('review-track-name').textContent = track.track_name;
    el('review-track-summary').textContent = track.summary;
    el('review-track-processing').textContent = track.processing_note;
    context.hidden = false;
    const input = document.getElementById(`render-${track.track_identity}`);
    if (input) {
      if (!document.querySelector('[data-review-tab="playback"]')) throw advice.fail(advice.trackControlsMissing, 'no playback tab');
      ctx.views.pressTab('playback');
      const details = input.closest('details');
      if (details) details.open = true;
      input.focus();
      input.scrollIntoView({ block: 'center' });
    } else {
      const heading = el('review-track-name');
      heading.tabIndex = -1;
      heading.focus();
      context.scrollIntoView({ block: 'start' });
    }
  }

  function show(view) {
    handoffReview.show(view.tracks, openTrack);
    ctx.reviewed = { source: ctx.reviewedFor || ctx.trimmedSource(), revision: view.revision };
    ctx.views.inventory(view.stats);
    clearChoices();
    const returning = ctx.returning();
    for (const entry of view.instruments) choiceRow(el('sound-references'), entry, true);
    for (const entry of view.audio_playback) choiceRow(el('audio-playback-references'), entry, false);
    el('processing-advisory').textContent = view.processing_advisory;
    el('sound-fields').hidden = returning || view.instruments.length === 0;
    el('audio-playback-fields').hidden = returning || view.audio_playback.length === 0;
    pluginsReview.show(view.plugins);
    el('step-volume').checked = false;
    ctx.stepVolumeAvailable = Boolean(view.volume?.available);
    el('volume-fields').hidden = view.volume === null;
    el('volume-advisory').textContent = view.volume?.text ?? '';
    el('inventory').hidden = false;
  }

  function setBusy(busy, soundCapture) {
    for (const row of rows) {
      row.input.disabled = busy || !soundCapture;
      row.choose.disabled = busy || !soundCapture;
      row.input.hidden = !soundCapture;
      row.choose.hidden = !soundCapture;
      if (row.midiOnly) row.midiOnly.disabled = busy;
    }
  }

  function playbackChoices() {
    return {
      midi_only_tracks: rows.filter((r) => r.midiOnly?.checked).map((r) => r.identity),
      sound_references: rows.filter((r) => r.input.value.trim() !== '').map((r) => ({ track_identity: r.identity, audio: r.input.value.trim() })),
    };
  }

  return { show, clearChoices, setBusy, playbackChoices, openTrack, wire: () => {} };
}
