#pragma once
// The page API injected into every page at document start as `window.__porterlyShell`:
// invoke(command, args), listen(event, handler) and emitTo(label, event, payload), carried over
// the script-message handlers "porterly" and "porterlyEmit", whose replies are JSON envelopes
// {"ok": true, "value": ...} or {"ok": false, "error": ...}. Host events arrive through
// `window.__porterlyDeliver(event, payload)`.

#include <string>
#include <string_view>

#include "core/text/json_fwd.h"

namespace porterly::shell {

extern const char* const page_api_script;

// The script that delivers one event to the page's listeners.
std::string event_delivery_script(std::string_view event, const core::Json& payload);

}  // namespace porterly::shell
