/*
 * Builds the project's arrange track list by joining three kinds of chunk. Environment objects
 * supply each track's name and binding identity. One group of track-row chunks supplies the
 * ordered rows. Channel chunks, found either through a legacy reference or through the object's
 * 16-byte identity, supply mute, solo and instrument state. read_track_list first indexes the
 * environment, then picks the row group whose size matches the saved track count, and resolves
 * each row to its object and channel. Finally it checks the owning sequence's saved list size
 * against the rows. Any missing, duplicate or ambiguous link refuses the whole intake.
 */
#include <map>
#include <string>

#include "core/bytes/hex.h"
#include "logic/documents/text_fields.h"
#include "logic/intake/intake_refusals.h"
#include "logic/intake/intake_steps.h"

namespace porterly::logic::intake {

namespace {
struct EnvironmentObject {
    std::string name;
    // In legacy documents, the 2-byte channel reference is read from this offset.
    std::uint64_t name_end = 0;  // body offset just after the name and its pad
    ChannelIdentity identity{};
    const ProjectDataChunk* chunk = nullptr;
};

core::Result<ChunkName> intake_name(const ProjectDataChunk& chunk, std::uint64_t offset) {
    return read_chunk_name(chunk.body, offset, intake_overrun(), intake_operation, intake_advice);
}

core::Result<std::map<std::uint32_t, EnvironmentObject>> read_environment(const IntakeDocument& document) {
    std::map<std::uint32_t, EnvironmentObject> objects;
    for (const ProjectDataChunk& chunk : document.chunks) {
        // Environment bodies shorter than 176 bytes are skipped, not refused. That minimum covers
        // the name read at offset 158 and the 16-byte identity that ends the body.
        if (!chunk.has_tag("Envi") || chunk.body.size() < 176) continue;
        // The object id lives at body offset 16. Rows point to objects by this id, so duplicates
        // are refused, not overwritten.
        auto id = static_cast<std::uint32_t>(TRY(intake_field(chunk.body, 16, 4)));
        ChunkName name = TRY(intake_name(chunk, 158));
        EnvironmentObject object{std::move(name.text), name.end, {}, &chunk};
        // The identity is the last 16 bytes of the body, whatever the body's length.
        std::copy(chunk.body.end() - 16, chunk.body.end(), object.identity.begin());
        if (!objects.emplace(id, std::move(object)).second)
            return std::unexpected(refuse_intake(id, "Duplicate native environment object"));
    }
    return objects;
}

// The rows of the one group of "Trak" chunks that holds NumberOfTracks + 1 rows.
core::Result<std::vector<const ProjectDataChunk*>> find_track_rows(const IntakeDocument& document,
                                                                   std::uint64_t track_count) {
    // Every non-empty track row must be exactly this wide: 57 bytes in legacy documents, 58
    // otherwise. A single row of another width refuses the whole list.
    const std::size_t width = document.legacy ? 57 : 58;
    std::map<std::uint16_t, std::vector<const ProjectDataChunk*>> groups;
    for (const ProjectDataChunk& chunk : document.chunks) {
        if (!chunk.has_tag("Trak") || chunk.body.empty()) continue;
        if (chunk.body.size() != width)
            return std::unexpected(refuse_intake(chunk.body_offset, "Unsupported native track row width"));
        // Rows are grouped by chunk number, and the groups keep document order within each number.
        groups[chunk.number].push_back(&chunk);
    }
    const std::vector<const ProjectDataChunk*>* list = nullptr;
    std::size_t matching = 0;
    for (const auto& [number, rows] : groups) {
        // The matching group has one row more than the saved track count. For example,
        // NumberOfTracks 8 needs a group of 9. If no group or more than one group has that size,
        // the list is refused.
        if (rows.size() != track_count + 1) continue;
        list = &rows;
        ++matching;
    }
    if (matching != 1)
        return std::unexpected(
            refuse_intake("track list", "Arrange/mixer track lists cannot be distinguished from saved count"));
    return *list;
}

core::Result<const ProjectDataChunk*> find_channel(const IntakeDocument& document, const EnvironmentObject& object,
                                                   std::uint32_t object_id, LogicTrack& track) {
    // In legacy documents, the channel is found by a 1-based reference stored just after the
    // object's name. A reference of 5 selects channel id 4, and 0 means no channel.
    if (document.legacy) {
        std::uint64_t reference = TRY(intake_field(object.chunk->body, object.name_end, 2));
        if (reference == 0)
            return std::unexpected(refuse_intake_track(track.name, "The legacy channel reference is empty"));
        auto [first, last] = document.channels_by_id.equal_range(static_cast<std::uint32_t>(reference - 1));
        // Exactly one channel may carry the id. Zero matches and two or more matches are both
        // refused.
        if (first == last || std::next(first) != last)
            return std::unexpected(
                refuse_intake_track(track.name, "The legacy channel reference is missing or ambiguous"));
        // The identity given to the track depends on the path taken: legacy tracks are named by
        // object id, others by the hex of their 16-byte identity.
        track.identity = "legacy-object:" + std::to_string(object_id);
        return first->second;
    }
    auto found = document.channels_by_identity.find(object.identity);
    // The identity must map to exactly one channel chunk. An empty match list counts as missing.
    if (found == document.channels_by_identity.end() || found->second.size() != 1)
        return std::unexpected(refuse_intake_track(track.name, "Track channel binding missing or ambiguous"));
    track.identity = core::bytes_to_hex(object.identity);
    return found->second.front();
}
}  // namespace

core::Result<TrackList> read_track_list(const IntakeDocument& document, std::uint64_t track_count) {
    std::map<std::uint32_t, EnvironmentObject> objects = TRY(read_environment(document));
    std::vector<const ProjectDataChunk*> rows = TRY(find_track_rows(document, track_count));

    TrackList list;
    // The list takes the chunk number of its row group.
    list.number = rows.front()->number;
    // Only the first track_count rows become tracks. The group's extra final row is not read as a
    // track.
    for (std::size_t i = 0; i < track_count; ++i) {
        const ProjectDataChunk& row = *rows[i];
        // Each row names its environment object by the 4-byte id at row offset 8.
        auto object_id = static_cast<std::uint32_t>(TRY(intake_field(row.body, 8, 4)));
        auto object = objects.find(object_id);
        if (object == objects.end()) return std::unexpected(refuse_intake(object_id, "Track object missing"));
        LogicTrack track;
        track.name = object->second.name;
        track.object_id = object_id;
        const ProjectDataChunk* channel = TRY(find_channel(document, object->second, object_id, track));
        track.channel_offset = channel->body_offset;
        // Mute and solo are bit 0 of channel bytes 90 and 88. A track is an instrument when the
        // 2-byte field at channel offset 4 equals 67.
        track.muted = (channel->body[90] & 0x01) != 0;
        track.soloed = (channel->body[88] & 0x01) != 0;
        track.instrument = TRY(intake_field(channel->body, 4, 2)) == 67;
        // The 4-byte row state word at offset 0 supplies power-off from bit 29 and a further flag
        // from bit 26.
        std::uint64_t state = TRY(intake_field(row.body, 0, 4));
        track.power_off = (state >> 29 & 1) != 0;
        track.state_flag_26 = (state >> 26 & 1) != 0;
        track.stacked = row.body[14] != 0;
        // Track numbers are 1-based in row order.
        track.number = i + 1;
        list.tracks.push_back(std::move(track));
    }

    // The owning sequence is the last "MSeq" before the track list's first row.
    const ProjectDataChunk* owner = nullptr;
    // Walks chunks in document order up to the list's first row, so owner ends as the nearest
    // preceding sequence chunk.
    for (const ProjectDataChunk& chunk : document.chunks) {
        if (&chunk == rows.front()) break;
        if (chunk.has_tag("MSeq")) owner = &chunk;
    }
    if (owner == nullptr) return std::unexpected(refuse_intake("arrangement", "The track list has no owning sequence"));
    // The sequence id is at body offset 8, and the sequence's name starts at offset 16. The saved
    // list size sits 10 bytes after that name ends.
    list.sequence_id = static_cast<std::uint32_t>(TRY(intake_field(owner->body, 8, 4)));
    ChunkName name = TRY(intake_name(*owner, 16));
    std::uint64_t saved_size = TRY(intake_field(owner->body, name.end + 10, 4));
    // Each row is counted as 60 bytes, so 8 tracks (9 rows) must record 540.
    if (saved_size != 60 * (track_count + 1))
        return std::unexpected(refuse_intake(
            "track list", "The saved track-list size disagrees with its rows. Logic could omit tracks when opening this "
                          "file; save a fresh complete project before retrying"));
    return list;
}

}  // namespace porterly::logic::intake
