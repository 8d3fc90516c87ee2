#pragma once
// The review of a project before it is converted: what an inspect request answers, and the
// revision text that ties the later conversion to the very project state that was reviewed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/adapters/adapter_registry.h"
#include "desktop/records/reply.h"
#include "desktop/records/request.h"

namespace porterly::desktop {

// SipHash-1-3 with both keys 0, fed the document's length (64-bit little-endian) and then its
// bytes, as 16 lower-case hex digits, "-" and the length in decimal.
std::string revision_of_document(std::string_view document);

// The revision of a saved project: of the file itself, or of "Alternatives/000/ProjectData"
// inside a bundle folder. The document is read whole, within the core's size cap.
core::Result<std::string> review_revision(const std::filesystem::path& project);

// How an inspect request is reviewed, from its fields.
enum class ReviewBranch { generic, comp, pro_tools, logic };
ReviewBranch review_branch(const Request::Inspect& request);

// The review of a project through the source adapter registered under `from`, for the
// generic conversions. `request.from` must be present.
core::Result<Reply::Inventory> review_generic_project(const core::AdapterRegistry& registry,
                                                      const Request::Inspect& request);

// The whole inspect request: the branch its fields choose. The branches whose readers this
// version does not have answer plainly that they are not available yet.
core::Result<Reply::Inventory> review_project(const core::AdapterRegistry& registry, const Request::Inspect& request);

// A session tempo as the review shows it: rounded half away from zero, held to 1..999.
std::uint16_t review_tempo(double tempo);

}  // namespace porterly::desktop
