#pragma once
// The host side of the command channel: a page's call, named and with JSON arguments, is matched
// against the host's commands and answered with a reply or a rejection.

#include <string_view>

#include "desktop/host/command_call.h"
#include "desktop/host/host_context.h"

namespace porterly::desktop {

// True for a command of the host (answered now, or later by its task); false for any other name,
// left unanswered.
bool dispatch_app_command(HostContext& host, CommandCall call);

// A message posted by a page: {"command": name, "args": object}. Calls from a page that is not
// ours, or that the window may not make, are refused before they reach the dispatcher.
void handle_page_message(HostContext& host, std::string_view window, bool embedded_page, std::string_view message,
                         AnswerSink answer);

}  // namespace porterly::desktop
