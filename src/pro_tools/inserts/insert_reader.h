#pragma once
// The plug-ins inserted on each track of a Pro Tools session, as the shared plug-in chains.
// Only the audio tracks the source adapter carries get chains; the plug-ins of every other
// track, and slots that cannot be resolved, are counted.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/session_model.h"
#include "pro_tools/document/session_file.h"

namespace porterly::pro_tools {

// Whether the identifier names one of Pro Tools' own plug-ins.
bool is_stock_plugin_identifier(std::string_view identifier);

// The text of `length` bytes at `offset`, each from 32 to 126; nothing otherwise.
std::optional<std::string> read_printable_text(ByteView bytes, std::uint64_t offset, std::uint64_t length);

// Up to two settings blocks (0x1038) found depth-first below a range, through seven levels.
core::Result<std::vector<SessionSection>> find_settings_blocks(ByteView image, std::uint64_t start, std::uint64_t end);

// `carried_tracks`: the track identities ("ptx-track:...") of the carried tracks, in the
// order of the source adapter's tracks.
core::Result<core::PluginSet> read_session_inserts(const SessionDocument& document,
                                                   std::span<const std::string> carried_tracks);
// The whole read from a path: which tracks are carried comes from the notes-only and comp
// reads of the same bytes (their refusals only mean that no track is carried).
core::Result<core::PluginSet> read_pro_tools_inserts(const std::filesystem::path& path);
// The same over bytes already read.
core::Result<core::PluginSet> read_pro_tools_inserts(ByteView file);

}  // namespace porterly::pro_tools
