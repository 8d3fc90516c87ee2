/*
 * Provides the script injected into pages and a helper that builds event delivery calls. The
 * script exposes a frozen __porterlyShell with invoke, listen and emitTo, which post JSON to the
 * porterly and porterlyEmit message handlers and unwrap answers of the form ok with value or
 * error, plus __porterlyDeliver, which the output of event_delivery_script calls with an event
 * name and payload.
 */
#include "shell/desktop/page_api.h"

#include "core/text/json.h"

namespace porterly::shell {

// Returns early when already installed or without message handlers; a throwing listener is logged
// without stopping the others.
const char* const page_api_script = R"JS((() => {
  if (window.__porterlyShell || !window.webkit || !window.webkit.messageHandlers) return;
  const listeners = new Map();
  let nextListener = 1;
  const unwrap = (text) => {
    const answer = JSON.parse(text);
    if (answer.ok) return answer.value;
    throw answer.error;
  };
  const post = (handler, message) =>
    window.webkit.messageHandlers[handler].postMessage(JSON.stringify(message)).then(unwrap);
  const invoke = (command, args = {}) => post('porterly', { command, args: args ?? {} });
  const listen = async (event, handler) => {
    if (!listeners.has(event)) listeners.set(event, new Map());
    const id = nextListener++;
    listeners.get(event).set(id, handler);
    return () => { listeners.get(event)?.delete(id); };
  };
  const emitTo = (target, event, payload) =>
    post('porterlyEmit', { target, event, payload: payload === undefined ? null : payload });
  const deliver = (event, payload) => {
    for (const handler of [...(listeners.get(event)?.values() ?? [])]) {
      try { handler(payload); } catch (error) { console.error(error); }
    }
  };
  Object.defineProperty(window, '__porterlyShell', { value: Object.freeze({ invoke, listen, emitTo }) });
  Object.defineProperty(window, '__porterlyDeliver', { value: deliver });
})();)JS";

// Both arguments go through dump_json to become script literals: event "porterly-menu" with
// payload "convert" gives a call with ("porterly-menu", "convert"), skipped when the page script
// is absent.
std::string event_delivery_script(std::string_view event, const core::Json& payload) {
    return "window.__porterlyDeliver && window.__porterlyDeliver(" + core::dump_json(core::Json(std::string(event))) +
           ", " + core::dump_json(payload) + ");";
}

}  // namespace porterly::shell
