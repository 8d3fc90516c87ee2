#pragma once
// The plug-in slots of Logic channel strips ("AuCU" chunks): slot kind, number, name, the three
// reversed four-character codes, flags and the saved property list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/session_model.h"
#include "logic/documents/project_data.h"

namespace porterly::logic {

inline constexpr std::size_t slot_header_size = 152;

// A code stored last character first; nothing unless all four bytes are printable ASCII.
std::optional<std::string> slot_code(Bytes body, std::size_t offset);

bool is_built_in_maker(std::string_view maker);

// The raw slot name: bytes from 120, up to 12 or the first zero byte.
Bytes slot_name_bytes(Bytes body);

// Kind 2 is a MIDI effect; otherwise bit 3 of byte 151 tells an instrument from an audio effect.
core::PluginRole slot_role(Bytes body);

struct SlotSettings {
    std::string text;  // the property list up to and including "</plist>"
    std::optional<std::string> name;
};

// The property list of a slot by another maker when every check passes.
std::optional<SlotSettings> read_slot_settings(Bytes body);

// One readable plug-in slot as an entry, or nothing for an unreadable one.
std::optional<core::PluginEntry> read_plugin_entry(Bytes body);

}  // namespace porterly::logic
