#pragma once
// The track pass of the session writer: the template's one track renamed and rebound to the
// first input track, and the records of every further track cloned from the first one.

#include <cstdint>
#include <string_view>

#include "core/errors/result.h"
#include "pro_tools/writer/record_edits.h"
#include "pro_tools/writer/section_tree.h"

namespace porterly::pro_tools {

struct TrackIdentities {
    NativeIdentity track;
    NativeIdentity playlist;
};

// The template's own track takes the first input track's name and identities.
core::Status rebind_template_track(WritableSession& session, std::string_view name, const TrackIdentities& identities);

// Adds the track at `position` (1 or more) with its records, view state, display mirrors and
// index entries; it becomes the selected track.
core::Status add_track(WritableSession& session, std::size_t position, std::string_view name,
                       const TrackIdentities& identities);

}  // namespace porterly::pro_tools
