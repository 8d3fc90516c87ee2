#pragma once
// Telling the user something outside the web page: the fatal alert (also without any window,
// before exiting) and the warning message dialog of a running application.

#include <optional>
#include <string>

#include "desktop/jobs/advised_error.h"

namespace porterly::shell {

// Set once GTK has a display; without one, alerts go to the error stream only.
void set_alerts_have_display(bool has_display);

// Writes the text to the error stream, then shows a modal alert and returns when it is dismissed.
// Main thread only.
void show_fatal_alert(const std::string& text);

// From any thread: writes the text to the error stream and hands the alert to the main loop,
// without waiting for it.
void show_alert_from_thread(std::string text);

// A warning with what, safe and next (not the reference), titled "Porterly"; returns at once.
// Nothing is shown without an error.
void show_message_dialog(const std::optional<desktop::AdvisedError>& error);

}  // namespace porterly::shell
