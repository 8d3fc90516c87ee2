#pragma once
// The effect chains of a REAPER project's tracks as plug-in entries. Chains a destination cannot
// take (input chains, the master chain, item take chains) and plug-in chunks that cannot be read
// are only counted.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/result.h"
#include "core/model/session_model.h"

namespace porterly::reaper {

// The tokens of a plug-in chunk's opening line. White space ends a token outside quotes; a
// double quote, an apostrophe or a back-quote runs to the next of the same character and is not
// kept. A token that opened with a quote is kept even when empty. The first token loses its "<"s.
std::vector<std::string> split_plugin_header(std::string_view line);

// "VST: ReaComp (Cockos)": label "VST", name "ReaComp", vendor "Cockos".
struct PluginDisplayName {
    std::string label;
    std::string name;
    std::string vendor;  // empty when the name has no final parenthesised part
};
PluginDisplayName parse_plugin_display_name(std::string_view display);

// Counts over the entries of a chain that is not carried, and its unreadable chunks.
struct ChainPluginCounts {
    std::uint64_t by_other_makers = 0;  // format not built in
    std::uint64_t built_in = 0;
    std::uint64_t with_settings = 0;
    std::uint64_t unreadable = 0;
};
ChainPluginCounts count_chain_plugins(std::span<const core::PluginEntry> entries, std::uint64_t unreadable);

// The plug-ins of a project text: one chain per track effect chain, in the order the chains close.
core::PluginSet read_reaper_plugins_text(std::string_view text);

// The same from the project file; only the file read and the text check refuse.
core::Result<core::PluginSet> read_reaper_plugins(const std::filesystem::path& project);

}  // namespace porterly::reaper
