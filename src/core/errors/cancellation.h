#pragma once
// The process-wide stop flag that long loops poll, and the process-wide progress slot.

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/errors/result.h"

namespace porterly::core {

// Raised by the worker's signal-handling thread; never cleared.
void raise_stop_flag();
bool stop_requested();

// Nothing while the flag is clear; the one "CANCELLED" problem once it is raised.
Status check_cancelled();
Problem cancelled_problem();

using ProgressSink = std::function<void(std::string_view stage, std::uint64_t done, std::uint64_t total)>;

// The worker installs its sink once; elsewhere the slot stays empty and steps are dropped.
void install_progress_sink(ProgressSink sink);
void report_progress(std::string_view stage, std::uint64_t done, std::uint64_t total);

}  // namespace porterly::core
