// Answers of a plausible host for the main page: three routes, their forms, a review and a result.

const texts = (extra = {}) => ({
  source_label: '', source_placeholder: '', action_label: '', ready_advice: 'Review the project, then choose where the copy goes.',
  sound_instruction: '', audio_instruction: '', processing_limits: 'Processing limits.', intake_limits: 'Intake limits.',
  return_advice: 'The original stays in the handoff.', stale_advice: '', basic_note_edits: false, sound_capture: false,
  stale_audio_return: false, ...extra,
});
export const routes = [
  { id: 'reaper-live', source: { id: 'reaper', name: 'REAPER' }, destination: { id: 'live', name: 'Live' },
    workflow: 'reviewed_copy', operation: 'convert', ...texts() },
  { id: 'logic-reaper-edit', source: { id: 'logic', name: 'Logic Pro' }, destination: { id: 'reaper', name: 'REAPER' },
    workflow: 'reviewed_copy', operation: 'to_reaper', ...texts({ source_label: 'Logic Pro project', basic_note_edits: true, sound_capture: true, action_label: 'Create REAPER handoff' }) },
  { id: 'reaper-logic-return', source: { id: 'reaper', name: 'REAPER' }, destination: { id: 'logic', name: 'Logic Pro' },
    workflow: 'return_edits', operation: 'to_logic', comp_return: false, ...texts({ source_label: 'Edited REAPER project', stale_audio_return: true, stale_advice: 'Only when the audio changed.' }) },
];

export const form = (chosen, destinations = [['reaper-live', 'Live'], ['reaper-logic-return', 'Logic Pro (return edits)']], extra = {}) => ({
  kind: 'form', destinations: destinations.map(([id, name]) => ({ id, name, program: name })), chosen,
  placeholder: null, guidance: 'Choose a saved project to see where it can go.', ...extra,
});

export const review = {
  kind: 'review', revision: 'rev-1', headline: 'Project reviewed', detail: 'Review options, then choose a new folder.',
  stats: [{ value: 2, label: 'tracks' }, { value: 3, label: 'audio clips' }, { value: 0, label: 'MIDI notes' }, { value: 48, label: 'kHz sample rate' }],
  tracks: [
    { track_identity: 't1', track_number: 1, track_name: 'Drums', muted: false, audio_clips: 2, midi_regions: 0, midi_notes: 0,
      processing_names: ['ReaEQ'], requires_playback_choice: false, supports_audio_capture: true,
      summary: '2 audio clips · 0 MIDI regions · 0 notes', processing_note: 'Source processing: ReaEQ. The report after converting says what was carried.' },
    { track_identity: 't2', track_number: 2, track_name: 'Bass', muted: true, audio_clips: 1, midi_regions: 0, midi_notes: 0,
      processing_names: [], requires_playback_choice: false, supports_audio_capture: true,
      summary: '1 audio clip · 0 MIDI regions · 0 notes · Muted in source', processing_note: 'No source processing slots were reported for this track.' },
  ],
  volume: null, instruments: [], audio_playback: [], processing_advisory: '',
};

export const result = {
  kind: 'result', headline: 'Project converted', detail: 'The new copy is in /out/Song - Live.', tone: 'complete',
  path: '/out/Song - Live', details: [{ group: 'Kept exactly', items: ['2 tracks', '3 audio clips'] }],
};

export const emptyHistory = { groups: [], summary: 'No conversions yet.', attention: 0, unfinished: 0, clear: null };

export const catalog = {
  kind: 'catalog', summary: '2 DAWs', has_returns: true,
  groups: [{ source: 'REAPER', destinations: [{ name: 'Live', program: 'Live', original_folder_required: false },
    { name: 'Logic Pro', program: 'Logic Pro', original_folder_required: true }] }],
};

export function mainTable(extra = {}) {
  return {
    available_routes: { value: routes },
    catalog_view: { value: catalog },
    form_view: { value: { kind: 'form', destinations: [], chosen: '', placeholder: 'Choose a project first', guidance: 'Choose a saved project to see where it can go.' } },
    history: { value: emptyHistory },
    job_state: { value: { phase: 'idle' } },
    default_output: { value: { path: '/out/Song - Live', note: null } },
    resolve_project: { value: '/music/Song.rpp' },
    pick_path: { value: '/music/Song.rpp' },
    record_diagnostic: { value: 'D-100' },
    diagnostic_details: { value: null },
    menu_availability: { value: null },
    open_result: { value: null },
    reveal_result: { value: null },
    about_info: { value: { name: 'Porterly', version: '1.0.0', publisher: 'Fernhollow Studios', creator: 'Fernhollow' } },
    boot_stage: { value: true },
    boot_fact: { value: true },
    ...extra,
  };
}
