#pragma once
// New tracks of a document being written, each cloned from the track added last.

#include <cstdint>
#include <string_view>

#include "core/errors/result.h"
#include "logic/writer/native_document.h"

namespace porterly::logic {

// Clones the environment object, channel, arrange and mixer rows, automation binding and
// automation sequence of track `template_track`, gives the clones fresh numbers, ids and
// identities, shifts what the new track pushes along and re-indexes the rows. Returns the new
// track's number. On a refusal the document may be partly edited; callers discard it.
core::Result<std::uint32_t> add_track_rows(NativeDocument& document, std::uint32_t template_track,
                                           std::string_view name);

}  // namespace porterly::logic
