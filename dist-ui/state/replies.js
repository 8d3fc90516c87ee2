// Strict readers of the host's reply views: the destination form, a finished job's screen (review,
// result, failure, recovered) and the history of saved jobs. A reply that does not fit fails as an
// advised error whose detail says why.

const TONES = new Set(['complete', 'advisory', 'error']);
const ROW_STATES = new Set(['converted', 'failed', 'recovered', 'unfinished']);

export function createReplies(checkers, advice, mint) {
  const { object, string, boolean, count } = checkers;
  const malformed = (detail) => advice.fail(advice.malformedReply(), detail);
  const kindOf = advice.describe;
  const optionalText = (value) => (value === undefined || value === null ? null : string(value));
  const list = (value, fail) => { if (!Array.isArray(value)) throw fail(); return value; };

  function parseForm(reply) {
    const form = object(reply);
    if (form.kind !== 'form' || !Array.isArray(form.destinations)) {
      throw malformed(`expected a destination list, got ${kindOf(reply)}`);
    }
    const destinations = form.destinations.map((d) => {
      const row = object(d);
      return { id: mint.routeId(string(row.id)), name: string(row.name), program: string(row.program) };
    });
    let edition = null;
    if (form.edition !== undefined && form.edition !== null) {
      const question = object(form.edition);
      if (!Array.isArray(question.choices) || question.choices.length === 0) {
        throw malformed(`expected edition choices, got ${kindOf(question.choices)}`);
      }
      edition = {
        question: string(question.question),
        choices: question.choices.map((c) => { const o = object(c); return { value: string(o.value), label: string(o.label) }; }),
        note: optionalText(question.note),
      };
    }
    return {
      destinations,
      chosen: string(form.chosen),
      placeholder: optionalText(form.placeholder),
      guidance: string(form.guidance),
      edition,
    };
  }

  function parseReview(view) {
    const unreadable = (part) => advice.fail(advice.reviewUnreadable(part), `the review of ${part} is unreadable`);
    if (view.kind !== 'review') throw unreadable('the project');
    const seen = new Set();
    const tracks = list(view.tracks, () => unreadable('the tracks')).map((t) => {
      const track = object(t);
      const identity = track.track_identity;
      if (typeof identity !== 'string' || identity === '' || seen.has(identity)) throw unreadable('the track names');
      seen.add(identity);
      const processing = list(track.processing_names, () => unreadable('source processing')).map(string);
      return {
        track_identity: identity,
        track_number: count(track.track_number),
        track_name: string(track.track_name),
        muted: boolean(track.muted),
        audio_clips: count(track.audio_clips),
        midi_regions: count(track.midi_regions),
        midi_notes: count(track.midi_notes),
        processing_names: processing,
        requires_playback_choice: boolean(track.requires_playback_choice),
        supports_audio_capture: boolean(track.supports_audio_capture),
        summary: string(track.summary),
        processing_note: string(track.processing_note),
      };
    });
    const stats = list(view.stats, () => unreadable('the project totals')).map((s) => {
      const stat = object(s);
      if (typeof stat.value !== 'number' || !Number.isFinite(stat.value)) throw unreadable('the project totals');
      return { value: stat.value, label: string(stat.label) };
    });
    const choice = (c) => { const o = object(c); return { track_identity: string(o.track_identity), label: string(o.label) }; };
    const instruments = list(view.instruments, () => unreadable('instruments')).map(choice);
    const audioPlayback = list(view.audio_playback, () => unreadable('audio tracks')).map(choice);
    let volume = null;
    if (view.volume !== null) {
      const v = object(view.volume);
      volume = { available: boolean(v.available), text: string(v.text) };
    }
    let plugins = null;
    if (view.plugins !== undefined && view.plugins !== null) {
      const p = object(view.plugins);
      const keep = object(p.keep);
      const rows = list(keep.rows, () => unreadable('the plugins')).map((r) => {
        const row = object(r);
        return { name: string(row.name), format: string(row.format), carried: boolean(row.carried), outcome: string(row.outcome) };
      });
      const extra = list(keep.extra, () => unreadable('the plugins')).map(string);
      let editing = null;
      if (p.editing !== undefined && p.editing !== null) {
        const e = object(p.editing);
        editing = { title: string(e.title), what: string(e.what) };
      }
      plugins = {
        heading: string(p.heading),
        keep: { title: string(keep.title), what: string(keep.what), warning: string(keep.warning), rows, extra },
        editing,
      };
    }
    return {
      kind: 'review',
      revision: mint.revision(string(view.revision)),
      headline: string(view.headline),
      detail: string(view.detail),
      stats, tracks, volume, instruments, audio_playback: audioPlayback,
      processing_advisory: string(view.processing_advisory),
      plugins,
    };
  }

  function parseScreen(value) {
    const view = object(value === undefined ? null : value);
    const kind = string(view.kind);
    if (kind === 'review') return parseReview(view);
    if (kind !== 'result' && kind !== 'failure' && kind !== 'recovered') {
      throw advice.fail(advice.unknownResultKind(), `unknown result kind "${kind}"`);
    }
    const tone = string(view.tone);
    if (!TONES.has(tone)) throw malformed(`unknown tone "${tone}"`);
    const screen = { kind, headline: string(view.headline), detail: string(view.detail), tone };
    if (kind === 'result') {
      screen.path = string(view.path);
      screen.details = [];
      if (view.details !== undefined && view.details !== null) {
        if (!Array.isArray(view.details)) throw malformed(`expected report details, got ${kindOf(view.details)}`);
        screen.details = view.details.map((d) => {
          const group = object(d);
          if (!Array.isArray(group.items)) throw malformed('expected report items');
          return { group: string(group.group), items: group.items.map(string) };
        });
      }
    } else if (kind === 'failure') {
      const issue = object(view.issue);
      screen.issue = { item: string(issue.item), detail: string(issue.detail), recovery: string(issue.recovery) };
      screen.offer = null;
      if (view.offer !== undefined && view.offer !== null) {
        const offer = object(view.offer);
        screen.offer = { id: string(offer.id), label: string(offer.label), note: string(offer.note) };
      }
    }
    return screen;
  }

  function parseHistory(reply) {
    const unreadable = (detail) => advice.fail(advice.historyUnreadable, detail);
    const history = object(reply);
    const groups = list(history.groups, () => unreadable()).map((g) => {
      const group = object(g);
      const rows = list(group.rows, () => unreadable()).map((r) => {
        const row = object(r);
        const actions = list(row.actions, () => unreadable()).map((a) => {
          const action = object(a);
          return { name: string(action.name), label: string(action.label) };
        });
        const state = string(row.state);
        if (!ROW_STATES.has(state)) throw unreadable(`unknown saved job state "${state}"`);
        return {
          id: string(row.id), title: string(row.title), status: string(row.status), state,
          attention: boolean(row.attention), canReturn: boolean(row.can_return), view: row.view, actions,
        };
      });
      return { heading: string(group.heading), rows };
    });
    const summary = string(history.summary);
    const attention = count(history.attention);
    const unfinished = count(history.unfinished);
    if (history.clear === undefined) throw malformed(`expected a clear button or nothing, got ${kindOf(history.clear)}`);
    const clear = history.clear === null ? null : { label: string(object(history.clear).label) };
    return { groups, summary, attention, unfinished, clear };
  }

  return { parseForm, parseReview, parseScreen, parseHistory };
}
