// The command port: one function per host command, each with its arguments and a strict reader of the
// reply, the request builders for `start_job`, and the listener for files dropped on the window.
import { advice } from './advice.js';
import { desktopBridge } from './desktop-bridge.js';
import { createHostJobReader } from './state/host-job.js';
import { createReplies } from './state/replies.js';
import { admitReviewed, mintRevision, mintRouteId } from './brands.js';

// The window shell's event for files dropped on the window; its payload is {paths: [text]}.
export const DROP_EVENT = 'porterly-drop';

export function createPort(bridge, texts, degrade = () => {}) {
  const { object, string, boolean } = bridge;
  const readJob = createHostJobReader(bridge);
  const replies = createReplies(bridge, texts, { routeId: mintRouteId, revision: mintRevision });
  const malformed = (detail) => texts.fail(texts.malformedReply(), detail);
  const call = (command, args) => bridge.invoke(command, args);
  const listOf = (value) => { if (!Array.isArray(value)) throw malformed(`expected a list, got ${texts.describe(value)}`); return value; };
  const insideApp = () => Boolean(bridge?.available());

  function readRoute(value, seen) {
    const row = object(value);
    const source = object(row.source);
    const destination = object(row.destination);
    const id = string(row.id);
    if (seen.has(id)) throw texts.fail(texts.duplicateRoute(), `conversion "${id}" is listed twice`);
    seen.add(id);
    if (row.workflow !== 'reviewed_copy' && row.workflow !== 'return_edits') {
      throw texts.fail(texts.newerInterface(), `conversion "${id}" needs a newer interface`);
    }
    const comp = row.comp_destination;
    if (comp !== undefined && comp !== null && comp !== 'logic_rendered_joins' && comp !== 'live_rendered_audio') {
      throw texts.fail(texts.unknownAudioAdapter(), `conversion "${id}" uses an unknown audio option`);
    }
    const route = {
      id: mintRouteId(id),
      comp_destination: comp ?? null,
      comp_return: row.comp_return === undefined ? false : boolean(row.comp_return),
      source: { id: string(source.id), name: string(source.name) },
      destination: { id: string(destination.id), name: string(destination.name) },
      workflow: row.workflow,
      operation: string(row.operation),
    };
    for (const key of ['source_label', 'source_placeholder', 'action_label', 'ready_advice', 'sound_instruction',
      'audio_instruction', 'processing_limits', 'intake_limits', 'return_advice', 'stale_advice']) {
      route[key] = string(row[key]);
    }
    for (const key of ['basic_note_edits', 'sound_capture', 'stale_audio_return']) route[key] = boolean(row[key]);
    return Object.freeze(route);
  }

  async function availableRoutes() {
    const reply = await call('available_routes');
    if (!Array.isArray(reply) || reply.length === 0) throw texts.fail(texts.noAdapters);
    const seen = new Set();
    return reply.map((row) => readRoute(row, seen));
  }

  async function loadCatalog() {
    const view = object(await call('catalog_view'));
    if (view.kind !== 'catalog') throw malformed(`expected a catalog, got ${texts.describe(view.kind)}`);
    return {
      summary: string(view.summary),
      has_returns: boolean(view.has_returns),
      groups: listOf(view.groups).map((g) => {
        const group = object(g);
        return {
          source: string(group.source),
          destinations: listOf(group.destinations).map((d) => {
            const dest = object(d);
            return { name: string(dest.name), program: string(dest.program), original_folder_required: boolean(dest.original_folder_required) };
          }),
        };
      }),
    };
  }

  // One read of the saved settings per page, shared by both readers; a failure stays failed.
  let preferences = null;
  function readPreferences() {
    if (!preferences) {
      preferences = (async () => {
        if (!insideApp()) return { values: {}, notice: null };
        const reply = object(await call('load_preferences'));
        const values = object(reply.values);
        for (const value of Object.values(values)) string(value);
        let notice = null;
        const n = reply.notice;
        if (n !== undefined && n !== null) {
          if (n && typeof n === 'object' && ['what', 'safe', 'next'].every((k) => typeof n[k] === 'string')) {
            notice = `${n.what} ${n.safe} ${n.next}`;
          } else {
            degrade('read the notice about the saved settings', "the host's notice about the saved settings has no what, safe and next");
          }
        }
        return { values, notice };
      })();
    }
    return preferences;
  }

  const ignore = async (command, args) => { await call(command, args); };
  const aboutCall = (command, args) => {
    if (!insideApp()) throw texts.fail(texts.aboutNoBridge);
    return call(command, args);
  };

  return Object.freeze({
    insideApp,
    loadCatalog,
    availableRoutes,
    formView: async (source, preferred) => replies.parseForm(await call('form_view', { source, preferred: preferred || null })),
    defaultOutput: async (source, destination) => {
      const reply = object(await call('default_output', { source, destination }));
      return { path: string(reply.path), note: typeof reply.note === 'string' ? reply.note : null };
    },
    resolveProject: async (chosen, output) => string(await call('resolve_project', { chosen, output: output || null })),
    pickPath: async (options) => {
      const reply = await call('pick_path', options);
      return reply === null ? null : string(reply);
    },
    startJob: async (request) => {
      const id = string(await call('start_job', { request }));
      if (id === '') throw malformed('the host started a job with no id');
      return id;
    },
    jobState: async () => readJob(await call('job_state')),
    cancelJob: () => ignore('cancel_job'),
    checkSavedJob: async (id) => object(await call('check_saved_job', { id })),
    prepareReturn: async (id) => object(await call('prepare_return', { id })),
    history: async () => replies.parseHistory(await call('history')),
    clearFinishedJobs: () => ignore('clear_finished_jobs'),
    openResult: (id) => ignore('open_result', { id }),
    revealResult: (id) => ignore('reveal_result', { id }),
    recordDiagnostic: async (record) => string(await call('record_diagnostic', { record })),
    diagnosticDetails: async (reference) => {
      const reply = await call('diagnostic_details', { id: reference });
      return reply === null ? null : string(reply);
    },
    problemReport: async () => string(await call('problem_report')),
    menuAvailability: (enabled) => ignore('menu_availability', { enabled }),
    showAbout: () => ignore('show_about'),
    openPage: (destination) => ignore('open_external', { destination }),
    openExternal: (destination) => aboutCall('open_external', { destination }),
    aboutInfo: async () => {
      const info = object(await aboutCall('about_info'));
      return { name: string(info.name), version: string(info.version), publisher: string(info.publisher), creator: string(info.creator) };
    },
    openMeadow: () => ignore('open_meadow'),
    closeMeadow: () => ignore('close_meadow'),
    supportReminder: async (event, context) => {
      const word = await call('support_reminder', { event, context });
      if (!['none', 'show', 'hide', 'open'].includes(word)) throw new Error('the reminder answered with a word the window does not know');
      return word;
    },
    bootStage: (stage) => {
      if (!insideApp()) return;
      call('boot_stage', { stage }).catch((error) => degrade('record the start', error));
    },
    savePreference: (key, value) => call('save_preference', { key, value }),
    loadPreferences: async () => (await readPreferences()).values,
    preferencesNotice: async () => (await readPreferences()).notice,
    copyText: (text) => navigator.clipboard.writeText(text),
    describeFailure: (error) => {
      const advised = typeof error === 'string' || (error instanceof Error && error.advised);
      const message = advised ? (typeof error === 'string' ? error : error.message) : texts.catalogLoadFailed;
      const cause = error instanceof Error ? (typeof error.detail === 'string' ? error.detail : error.message) : message;
      return { message, cause };
    },
    parseScreen: replies.parseScreen,
    onDrop: (handler) => bridge.listen(DROP_EVENT, (payload) => {
      const record = object(payload);
      handler(Array.isArray(record.paths) ? record.paths.filter((p) => typeof p === 'string') : []);
    }),
  });
}

// Request builders: the `request` of `start_job`.
export const reviewRequest = (fields) => ({ kind: 'inspect', ...fields });
const bound = (binding, fields) => ({ ...fields, source: binding.source, revision: binding.revision, output: binding.output });
export const convertRequest = bound;
export const compConvertRequest = bound;
export const editRequest = bound;
export const returnRequest = (fields) => ({ ...fields });
export const compReturnRequest = (fields) => ({ ...fields });
export const recoverRequest = (job) => ({ kind: 'recover', job });
export const recoverSavedRequest = (saved) => ({ kind: 'recover_saved', saved });
export const admitConvert = admitReviewed;

const degradeLater = (feature, error) => (typeof window !== 'undefined' ? window.failures?.degrade(feature, error) : undefined);
export const port = createPort(desktopBridge, advice, degradeLater);
