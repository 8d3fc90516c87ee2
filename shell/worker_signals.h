#pragma once
// The worker's cancellation handler: SIGINT, SIGTERM and SIGHUP raise the stop flag that the
// conversion code polls, and never end the process.

#include <expected>
#include <string>

namespace porterly::shell {

// Blocks the three signals in this thread (and so in every thread started after it) and starts
// a thread that waits for them. Call before any other thread exists. A second call in one
// process fails, as does a refusal by the system; the error is the reason as text.
std::expected<void, std::string> install_cancellation_handler();

}  // namespace porterly::shell
