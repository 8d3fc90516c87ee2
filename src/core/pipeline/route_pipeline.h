#pragma once
// One conversion of a generic route, start to finish: the session read by a source adapter is
// checked against the destination and its edition, copied onto the destination's grid, written
// by the destination adapter into a hidden workspace beside the output, reported on, made
// durable and moved into place with one rename that never replaces anything.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/adapters/adapter_registry.h"
#include "core/report/lineage.h"
#include "core/errors/result.h"
#include "core/pipeline/route_pipeline_checks.h"
#include "core/pipeline/route_pipeline_report.h"
#include "core/model/session_model.h"

namespace porterly::core {

// Every problem it returns has advice that starts with "Your project is not changed.".
Result<ConvertedSession> convert_session(const AdapterRegistry& registry, SessionModel session, TimingSet timing,
                                         SourceExtras extras, Lineage lineage, std::string_view destination,
                                         std::string_view edition, const std::filesystem::path& output);

// Relative path ("/" between parts) to size of every regular file below a payload folder.
using PayloadFiles = std::map<std::string, std::uint64_t>;

// Refuses links, names that are not UTF-8 and anything but files and folders.
Result<PayloadFiles> walk_payload(const std::filesystem::path& payload, const std::filesystem::path& output);

}  // namespace porterly::core
