#pragma once
// The plug-ins of a Logic project: the chains of the tracks the session carries, and a review
// of every slot of every channel. Both refuse a project saved again since its intake.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/errors/result.h"
#include "core/model/session_model.h"

namespace porterly::logic {

core::Result<core::PluginSet> read_logic_plugins(const std::filesystem::path& bundle, const core::ReadOptions& options);

struct CodedSlot {
    std::string maker, type, subtype;
    bool operator==(const CodedSlot&) const = default;
};
struct BuiltInSlot {
    std::string maker;
    std::uint32_t type = 0, subtype = 0;
    bool operator==(const BuiltInSlot&) const = default;
};
struct OpaqueSlot {
    std::string maker, type, subtype;  // 8 lower-case hex digits each, bytes in stored order
    bool operator==(const OpaqueSlot&) const = default;
};
using SlotIdentity = std::variant<CodedSlot, BuiltInSlot, OpaqueSlot>;

struct ProcessingSlot {
    std::vector<std::string> other_tracks;
    std::string slot_name;
    std::string body_sha256;
    std::optional<std::string> track_identity;
    std::optional<std::string> track_name;
    SlotIdentity identity;
    std::uint16_t chunk_number = 0;
    std::uint32_t chunk_id = 0;
    std::uint64_t slot_index = 0;  // 1-based among the slot chunks of its channel
    std::uint8_t track_muted = 2;  // 0 or 1; 2 when no track uses the channel
    core::PluginRole role = core::PluginRole::audio_effect;
    std::uint8_t slot_flags = 0;
};

struct ProcessingReview {
    std::string revision;
    std::vector<ProcessingSlot> slots;
    std::vector<std::uint16_t> unexpected_slot_kinds;
    std::string note;
    std::uint64_t other_slots = 0;
};

core::Result<ProcessingReview> read_logic_processing(const std::filesystem::path& bundle);

}  // namespace porterly::logic
