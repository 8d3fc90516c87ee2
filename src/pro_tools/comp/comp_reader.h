#pragma once
// Reads the comp of a Pro Tools session: the clock, every track with its identity and
// switches, each audio track's takes with the chosen one first, and for every owned take the
// clips and fades of its channel playlists on the session's sample clock. Strict: anything
// outside the one layout it knows is refused, so a comp is never converted wrongly. The same
// file always gives the same inventory.

#include <string_view>
#include <vector>

#include "core/comp/comp_records.h"
#include "pro_tools/document/session_file.h"

namespace porterly::pro_tools {

// The whole ".ptx" file as stored.
core::Result<core::CompInventory> read_pro_tools_comp(ByteView file);
// The same over a document already opened from `file`.
core::Result<core::CompInventory> read_pro_tools_comp(const SessionDocument& document, ByteView file);

// 24 lower-case hexadecimal digits of the 12-byte identity at `offset`; all-zero is refused.
core::Result<std::string> read_record_identity(ByteView payload, std::uint64_t offset, std::string_view item);

core::Problem refuse_meter_map();

// The session's meter (4/4 when the meter section holds no event); other layouts are refused.
core::Result<core::Meter> read_session_meter(const SessionDocument& document);

// Every track's mute and solo switches, in binding order (identities left empty).
core::Result<std::vector<core::TrackState>> read_track_switches(const SessionDocument& document);

}  // namespace porterly::pro_tools
