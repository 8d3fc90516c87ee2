// A stand-in for the window shell's page API: answers each command from a table and records every call.
// Table entries: {value} answers, {reject} refuses with that value, {hang: true} never answers; a list of
// entries is used in order, its last entry repeating. Commands missing from the table are refused.
// The test reads calls with `hostCalls(page)` and sends events with `hostEmit(page, name, payload)`.

function install(table) {
  const calls = [];
  const listeners = new Map();
  const used = new Map();
  window.__hostCalls = calls;
  window.__hostTable = table;
  window.__hostUsed = used;
  window.__hostEmit = (name, payload) => { for (const handler of listeners.get(name) ?? []) handler(payload); };
  const clone = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));
  window.__porterlyShell = {
    invoke(command, args) {
      calls.push({ command, args: clone(args), at: Math.round(performance.now()) });
      const entry = window.__hostTable[command];
      if (entry === undefined) return Promise.reject(`the stand-in host has no answer for ${command}`);
      let answer = entry;
      if (Array.isArray(entry)) {
        const n = used.get(command) ?? 0;
        used.set(command, n + 1);
        answer = entry[Math.min(n, entry.length - 1)];
      }
      if (answer.hang) return new Promise(() => {});
      return 'reject' in answer ? Promise.reject(clone(answer.reject)) : Promise.resolve(clone(answer.value));
    },
    listen(name, handler) {
      if (!listeners.has(name)) listeners.set(name, new Set());
      listeners.get(name).add(handler);
      return Promise.resolve(() => listeners.get(name).delete(handler));
    },
    emitTo(target, name, payload) {
      calls.push({ command: 'emit_to', args: clone({ target, name, payload }) });
      return Promise.resolve();
    },
  };
}

export const standInHost = (table) => ({ script: install, arg: table });
export const hostCalls = (page, command) =>
  page.evaluate((c) => window.__hostCalls.filter((x) => !c || x.command === c), command ?? null);
export const setHostAnswers = (page, answers) =>
  page.evaluate((a) => {
    Object.assign(window.__hostTable, a);
    for (const command of Object.keys(a)) window.__hostUsed.delete(command);
  }, answers);
export const hostEmit = (page, name, payload) => page.evaluate(([n, p]) => window.__hostEmit(n, p), [name, payload]);
