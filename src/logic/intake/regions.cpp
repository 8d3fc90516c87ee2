/*
 * Maps the arrangement's region records to MIDI regions and folders. find_arrangement must find
 * exactly one track-event sequence for the track list's number and sequence id. Each 0x20 record
 * in it names a sequence number, which must have exactly one "MSeq" and one "EvSq" chunk in the
 * document's index. The sequence chunk supplies the name, sequence offset, length and clip flag.
 * The events become a folder when they hold region records; otherwise they are read as event lines
 * into the region.
 */
#include <set>
#include <string>

#include "logic/documents/text_fields.h"
#include "logic/intake/intake_refusals.h"
#include "logic/intake/intake_steps.h"

namespace porterly::logic::intake {

namespace {
const ProjectDataChunk* the_only(const std::map<std::uint16_t, std::vector<const ProjectDataChunk*>>& index,
                                 std::uint64_t number) {
    // A number that does not fit the 16-bit chunk number cannot be in the index, so it counts as
    // not found.
    if (number > UINT16_MAX) return nullptr;
    auto found = index.find(static_cast<std::uint16_t>(number));
    // An absent number and a number with several chunks both give null, so neither case is
    // resolved by guessing.
    if (found == index.end() || found->second.size() != 1) return nullptr;
    return found->second.front();
}

core::Problem unmapped_region(const TrackList& list, std::uint8_t track, std::uint64_t sequence) {
    // The track byte is 1-based; a byte outside the list gives the name "Unknown track".
    std::string name = track >= 1 && track <= list.tracks.size() ? list.tracks[track - 1].name : "Unknown track";
    return core::refuse("read saved Logic MIDI region", name + " / sequence " + std::to_string(sequence),
                        "Porterly cannot tell which saved recording this MIDI region belongs to, and will not guess",
                        "Keep the original and this diagnostic. Save and reopen a separate complete Logic copy, then "
                        "review it again. No sequence was guessed or substituted");
}

const ProjectDataChunk* find_arrangement(const IntakeDocument& document, const TrackList& list, std::size_t& found) {
    const ProjectDataChunk* arrangement = nullptr;
    found = 0;
    // Counts every match but keeps only the last one; the caller uses it only when the count is
    // one.
    for (ChunkSpan rest = document.chunks;
         const ProjectDataChunk* chunk = next_track_event_sequence(rest, list.number, list.sequence_id);) {
        arrangement = chunk;
        ++found;
    }
    return arrangement;
}
}  // namespace

core::Result<Regions> read_regions(const IntakeDocument& document, const TrackList& list, std::uint64_t track_count) {
    std::size_t candidates = 0;
    const ProjectDataChunk* arrangement = find_arrangement(document, list, candidates);
    if (candidates != 1)
        return std::unexpected(refuse_intake("arrangement", "The saved track arrangement is missing or ambiguous; its "
                                                            "regions cannot be mapped safely"));
    const PositionEncoding& encoding = document.encoding;
    Regions regions;
    std::set<std::uint64_t> sequences_used;
    // The last 16 bytes of the body are not a record: a 176-byte body holds two records.
    const std::size_t records = (arrangement->body.size() - 16) / arrangement_record_size;
    for (std::size_t i = 0; i < records; ++i) {
        Bytes record = arrangement->body.subspan(i * arrangement_record_size, arrangement_record_size);
        // Only 0x20 records are MIDI regions; 0x00 and 0x24 records and timing anchors are
        // skipped.
        if (record[0] != 0x20 || is_timing_anchor_event(record)) continue;
        if (is_continuation_line(record))
            return std::unexpected(refuse_native_audio(
                "MIDI region position",
                "A MIDI-shaped arrangement record has an unclassified continuation or signed-time marker. Keep its "
                "original placement and save a separate complete source copy; this reader cannot safely classify it"));
        // The sequence number is the u32 at byte 32, read narrow in both encodings.
        std::uint64_t sequence = TRY(intake_field(record, 32, 4));
        // A sequence already claimed by an earlier record is refused as an alias.
        if (!sequences_used.insert(sequence).second)
            return std::unexpected(refuse_intake(sequence, "Aliased MIDI regions share a native sequence; independent "
                                                           "region editing is not qualified. Unlink aliases in a saved "
                                                           "project copy before converting"));
        const ProjectDataChunk* owner = the_only(document.region_sequences, sequence);
        const ProjectDataChunk* events = the_only(document.region_events, sequence);
        if (owner == nullptr || events == nullptr) return std::unexpected(unmapped_region(list, record[20], sequence));

        // The name starts at byte 16 of the sequence body, and every later sequence field is
        // located relative to where the name ends.
        ChunkName name = TRY(read_chunk_name(owner->body, 16, intake_overrun(), intake_operation, intake_advice));
        std::uint64_t stored_position = TRY(encoding.field(record, 4));
        // Positions are stored after the encoding's region origin: a narrow stored value of 38,400
        // gives 38,400 - 34,560 = 3,840.
        if (stored_position < encoding.region_origin())
            return std::unexpected(refuse_intake(sequence, "MIDI region before admitted origin"));
        std::uint64_t position = stored_position - encoding.region_origin();
        // With a name ending at 24, the narrow reads take the sequence offset from byte 28 and the
        // length from byte 84.
        std::uint64_t sequence_offset = TRY(encoding.field(owner->body, name.end + 4));
        std::uint64_t length = TRY(encoding.field(owner->body, name.end + 60));
        std::uint8_t track = record[20];
        // A zero length, or a track outside 1 to track_count, is refused.
        if (length == 0 || track < 1 || track > track_count)
            return std::unexpected(refuse_intake(sequence, "A MIDI region has a track or length Porterly cannot use"));

        // A folder's sequence holds further region records; the folder is listed with their count
        // and not expanded.
        if (holds_region_records(events->body)) {
            regions.folders.push_back({"folder:" + std::to_string(sequence), std::move(name.text), track, position,
                                       (events->body.size() - 16) / arrangement_record_size});
            continue;
        }
        LogicMidiRegion region;
        region.identity = "midi:" + std::to_string(sequence);
        region.name = std::move(name.text);
        region.track = track;
        region.position = position;
        region.length = length;
        // The loop length starts equal to the length and is replaced below for looped regions.
        region.loop_length = length;
        region.sequence_offset = sequence_offset;
        region.events_offset = events->body_offset;
        region.events_length = events->body.size();
        region.muted = (record[12] & 0x01) != 0;
        region.looped = (record[13] & 0x02) != 0;
        // Clip-at-end is bit 2 of the byte at name.end + 79, read as a plain byte in both
        // encodings.
        region.clip_at_end = (TRY(intake_field(owner->body, name.end + 79, 1)) & 0x04) != 0;
        // Event lines are read after every other field is set; a refusal here ends the whole step,
        // and the region is never pushed.
        TRY(read_event_lines(document, *events, sequence, sequence_offset, region));
        if (region.looped) {
            // The loop extent is a narrow u32 at byte 28, scaled to the encoding: in wide, 3,840
            // becomes 3,840 × 65,536 = 251,658,240.
            std::uint64_t extent = TRY(intake_field(record, 28, 4));
            // The bound is checked before multiplying, so the scaled extent cannot wrap past 64
            // bits.
            if (extent > UINT64_MAX / encoding.scale())
                return std::unexpected(refuse_intake(sequence, "Loop extent overflow"));
            region.loop_length = extent * encoding.scale();
        }
        regions.regions.push_back(std::move(region));
    }
    return regions;
}

}  // namespace porterly::logic::intake
