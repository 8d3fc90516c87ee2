/*
 * Reads the plug-in slots stored in a Logic project's ProjectData, in two ways. read_logic_plugins
 * gathers the readable slot entries of each channel used by a kept track and returns them as
 * chains ordered by intake track, plus counts of slots elsewhere. read_logic_processing lists
 * every plug-in slot with its trimmed name, digest, identity codes and flags, copied once for each
 * track that uses its channel. Both read ProjectData again and refuse when its SHA-256 differs
 * from the intake revision. Both identify a channel by the chunk's number and id.
 */
#include "logic/plugins/logic_plugins.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "core/bytes/hex.h"
#include "core/bytes/sha256.h"
#include "core/files/bounded_read.h"
#include "logic/audio/native_audio.h"
#include "logic/documents/text_fields.h"
#include "logic/intake/logic_intake.h"
#include "logic/media/kept_project.h"
#include "logic/plugins/plugin_slots.h"

namespace porterly::logic {

namespace {
using ChannelKey = std::pair<std::uint16_t, std::uint32_t>;

constexpr std::string_view processing_advice =
    "Keep the original project. Inspect this specific native channel/slot before translating; preserve opaque state "
    "and render through an available licensed source host when no compatible mapping is qualified";

core::Problem refuse_inspect_processing(std::uint64_t body_offset, std::string_view message) {
    return core::refuse("inspect source Logic processing", body_offset, message, processing_advice);
}

// The slot kind is the little-endian 16-bit value at byte 4, and only kinds 1 and 2 are plug-in
// slots; a body shorter than 6 bytes cannot hold it.
bool is_plugin_slot(const ProjectDataChunk& chunk) {
    if (!chunk.has_tag("AuCU") || chunk.body.size() < 6) return false;
    const std::uint16_t kind = *core::load_le<std::uint16_t>(chunk.body, 4);
    return kind == 1 || kind == 2;
}

core::Result<std::string> read_project_data(const std::filesystem::path& bundle, std::string_view operation) {
    return core::read_bounded_file(bundle / "Alternatives/000/ProjectData", operation,
                                   "Save a complete readable project copy, preserve the original, and retry");
}

// The maker, type and subtype codes sit at bytes 132, 136 and 140. A built-in maker keeps type and
// subtype as raw numbers, three readable codes make a CodedSlot, and anything else is kept as the
// hex of the stored bytes.
SlotIdentity slot_identity(Bytes body) {
    std::optional<std::string> maker = slot_code(body, 132), type = slot_code(body, 136), subtype = slot_code(body, 140);
    if (maker && is_built_in_maker(*maker))
        return BuiltInSlot{*maker, *core::load_le<std::uint32_t>(body, 136), *core::load_le<std::uint32_t>(body, 140)};
    if (maker && type && subtype) return CodedSlot{*maker, *type, *subtype};
    return OpaqueSlot{core::bytes_to_hex(body.subspan(132, 4)), core::bytes_to_hex(body.subspan(136, 4)),
                      core::bytes_to_hex(body.subspan(140, 4))};
}
}  // namespace

core::Result<core::PluginSet> read_logic_plugins(const std::filesystem::path& bundle, const core::ReadOptions& options) {
    std::shared_ptr<const KeptProject> project = TRY(read_kept_project(bundle, options.unstretched_flex));
    std::vector<std::string> kept;
    for (const LogicTrack& track : project->kept) kept.push_back(track.identity);

    LogicIntake intake = TRY(read_logic_intake_any_rate(bundle));
    const std::string document = TRY(read_project_data(bundle, "read source plug-ins"));
    // The intake revision is the digest of ProjectData as it was read then, so a different digest
    // means the chunks parsed here may not match the intake's tracks.
    if (core::sha256_hex(document) != intake.revision)
        return std::unexpected(core::refuse("read source plug-ins", "source revision",
                                            "The project changed while its plug-ins were being read",
                                            "Close the project in its program, keep the original, and retry"));
    std::vector<ProjectDataChunk> chunks = TRY(parse_project_data(as_bytes(document)));

    struct CarriedChannel {
        std::uint64_t chain_index;
        ChannelKey key;
    };
    std::vector<CarriedChannel> carried;
    std::set<ChannelKey> carried_keys;
    // The loop walks intake.tracks, so chains follow intake order while chain_index records the
    // track's position in the kept list. A kept track whose channel cannot be found fails the
    // whole read.
    for (const LogicTrack& track : intake.tracks) {
        auto position = std::find(kept.begin(), kept.end(), track.identity);
        if (position == kept.end()) continue;
        const ProjectDataChunk* channel = TRY(find_track_channel(chunks, track));
        ChannelKey key{channel->number, channel->id};
        carried.push_back({static_cast<std::uint64_t>(position - kept.begin()), key});
        carried_keys.insert(key);
    }

    core::PluginSet set;
    std::map<ChannelKey, std::vector<core::PluginEntry>> entries;
    for (const ProjectDataChunk& chunk : chunks) {
        if (!is_plugin_slot(chunk)) continue;
        std::optional<core::PluginEntry> entry = read_plugin_entry(chunk.body);
        const ChannelKey key{chunk.number, chunk.id};
        // On a carried channel an unreadable slot only raises unreadable; slots on any other
        // channel are only counted by whether they could be read and whether they are built in.
        if (carried_keys.contains(key)) {
            if (entry) {
                entries[key].push_back(std::move(*entry));
            } else {
                ++set.unreadable;
            }
        } else if (!entry) {
            ++set.elsewhere_unclassified;
        } else if (entry->format == core::PluginFormat::built_in) {
            ++set.elsewhere_built_in;
        } else {
            ++set.elsewhere_by_other_makers;
        }
    }
    // A stable sort puts MIDI effects first and then orders by slot, and entries that tie keep
    // their file order.
    for (auto& [key, list] : entries)
        std::stable_sort(list.begin(), list.end(), [](const core::PluginEntry& a, const core::PluginEntry& b) {
            const bool a_midi = a.role == core::PluginRole::midi_effect, b_midi = b.role == core::PluginRole::midi_effect;
            if (a_midi != b_midi) return a_midi;
            return a.slot < b.slot;
        });
    for (const CarriedChannel& channel : carried) {
        auto found = entries.find(channel.key);
        // A carried channel with no readable slot yields no chain, and a channel shared by two
        // kept tracks yields one chain for each of them.
        if (found == entries.end()) continue;
        // The number fills the high 32 bits and the id the low ones, so number 3 with id 7 gives
        // 0x0000000300000007.
        const std::uint64_t key = (std::uint64_t{channel.key.first} << 32) ^ channel.key.second;
        set.chains.push_back({key, found->second, channel.chain_index});
    }
    return set;
}

core::Result<ProcessingReview> read_logic_processing(const std::filesystem::path& bundle) {
    LogicIntake intake = TRY(read_logic_intake_any_rate(bundle));
    const std::string document = TRY(read_project_data(bundle, "read source processing"));
    if (core::sha256_hex(document) != intake.revision)
        return std::unexpected(core::refuse("inspect source Logic processing", "source revision",
                                            "Project changed during processing review", processing_advice));
    std::vector<ProjectDataChunk> chunks = TRY(parse_project_data(as_bytes(document)));
    std::map<ChannelKey, std::vector<const LogicTrack*>> tracks_by_channel;
    for (const LogicTrack& track : intake.tracks) {
        // Unlike read_logic_plugins, every intake track must resolve to a channel here, and a
        // failure is reported under the track's name.
        auto channel = find_track_channel(chunks, track);
        if (!channel)
            return std::unexpected(core::refuse("inspect source Logic processing", track.name, channel.error().message,
                                                processing_advice));
        tracks_by_channel[{(*channel)->number, (*channel)->id}].push_back(&track);
    }

    ProcessingReview review;
    review.revision = intake.revision;
    review.note = "These are the plugin names Porterly found. It cannot check whether they are on, installed or "
                  "licensed. It makes no claim about the sound of the whole mix";
    std::set<std::uint16_t> unexpected;
    std::map<ChannelKey, std::uint64_t> slots_seen;
    for (const ProjectDataChunk& chunk : chunks) {
        if (!chunk.has_tag("AuCU")) continue;
        if (chunk.body.size() < 6)
            return std::unexpected(refuse_inspect_processing(chunk.body_offset, "Truncated channel slot kind"));
        const std::uint16_t kind = *core::load_le<std::uint16_t>(chunk.body, 4);
        // Kinds 0, 3, 4, 5 and 7 are only counted; any other kind except 1 and 2 is collected once
        // and reported in ascending order.
        if (kind == 0 || kind == 3 || kind == 4 || kind == 5 || kind == 7) {
            ++review.other_slots;
            continue;
        }
        if (kind != 1 && kind != 2) {
            unexpected.insert(kind);
            continue;
        }
        // The body must reach byte 151, which holds slot_flags and lies past the identity codes at
        // bytes 132 to 143.
        if (chunk.body.size() <= 151)
            return std::unexpected(refuse_inspect_processing(chunk.body_offset, "Truncated plugin identity header"));
        auto name = decode_utf8(slot_name_bytes(chunk.body));
        if (!name) return std::unexpected(refuse_inspect_processing(chunk.body_offset, name.error()));
        const ChannelKey key{chunk.number, chunk.id};
        ProcessingSlot slot;
        std::string_view shown = *name;
        while (!shown.empty() && std::isspace(static_cast<unsigned char>(shown.front()))) shown.remove_prefix(1);
        while (!shown.empty() && std::isspace(static_cast<unsigned char>(shown.back()))) shown.remove_suffix(1);
        slot.slot_name = shown;
        slot.body_sha256 = core::sha256_hex(as_text(chunk.body));
        slot.identity = slot_identity(chunk.body);
        slot.chunk_number = chunk.number;
        slot.chunk_id = chunk.id;
        // The index counts only kind 1 and 2 slots of this channel, in file order, starting at 1.
        slot.slot_index = ++slots_seen[key];
        slot.role = slot_role(chunk.body);
        slot.slot_flags = chunk.body[151];
        auto tracks = tracks_by_channel.find(key);
        // A slot on a channel that no track uses keeps empty track fields and the default
        // track_muted of 2.
        if (tracks == tracks_by_channel.end()) {
            review.slots.push_back(std::move(slot));
            continue;
        }
        // Each track on a shared channel gets its own copy, which lists the names of the other
        // tracks, matched by identity; tracks A and B on one channel give two entries, A listing B
        // and B listing A.
        for (const LogicTrack* track : tracks->second) {
            ProcessingSlot seen = slot;
            for (const LogicTrack* other : tracks->second)
                if (other->identity != track->identity) seen.other_tracks.push_back(other->name);
            seen.track_identity = track->identity;
            seen.track_name = track->name;
            seen.track_muted = track->muted ? 1 : 0;
            review.slots.push_back(std::move(seen));
        }
    }
    review.unexpected_slot_kinds.assign(unexpected.begin(), unexpected.end());
    return review;
}

}  // namespace porterly::logic
