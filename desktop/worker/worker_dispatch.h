#pragma once
// The worker's one entry into the conversion code: the checks every request passes, in a fixed
// order, then the code that carries out its kind. Answers a Reply, or the Problem the worker
// records as a failed reply.

#include <filesystem>
#include <functional>

#include "core/adapters/adapter_registry.h"
#include "desktop/records/reply.h"
#include "desktop/records/request.h"

namespace porterly::desktop {

// Builds the adapter registry for one step; each step builds its own and drops it after.
using RegistryBuilder = std::function<core::AdapterRegistry()>;

// Runs `request` for the job in `job_folder` with the program's built-in formats. A convert
// request records its progress in "<job folder>/progress.json".
core::Result<Reply> run_worker_request(Request request, const std::filesystem::path& job_folder);

// The same with another set of formats.
core::Result<Reply> run_worker_request(Request request, const std::filesystem::path& job_folder,
                                       const RegistryBuilder& build_registry);

// The checks alone, in their order: edition, full paths, output inside a project, fresh
// output. The first failure is the answer.
core::Status check_worker_request(const Request& request, const RegistryBuilder& build_registry);

}  // namespace porterly::desktop
