/*
 * Reads a saved Logic bundle into a LogicIntake. It loads ProjectData and MetaData.plist from
 * Alternatives/000, admits the layout version, reads the song settings, then parses and indexes
 * the chunks. The tempo, track-list and region steps then run in that order over the indexed
 * document. Both files are read again at the end and must match byte for byte, so the result
 * describes one unchanged save. Structural review widens what is admitted: legacy layouts, and
 * wide positions when an event line sounds.
 */
#include "logic/intake/logic_intake.h"

#include <string>

#include "core/files/bounded_read.h"
#include "core/bytes/sha256.h"
#include "logic/intake/intake_refusals.h"
#include "logic/intake/intake_steps.h"

namespace porterly::logic {

namespace {
constexpr std::string_view read_operation = "read saved Logic intake";
constexpr std::string_view read_advice = "Save and close a complete project copy, preserve originals, then retry";

struct SavedFiles {
    std::string project_data;
    std::string metadata;
};

// If either bounded read fails, the intake ends with that read's refusal.
core::Result<SavedFiles> read_saved_files(const std::filesystem::path& bundle) {
    SavedFiles files;
    files.project_data = TRY(core::read_bounded_file(bundle / "Alternatives/000/ProjectData", read_operation, read_advice));
    files.metadata = TRY(core::read_bounded_file(bundle / "Alternatives/000/MetaData.plist", read_operation, read_advice));
    return files;
}

// The layout version stands in the header; a document too short or without the magic is left
// for the parse to refuse as damaged.
std::optional<std::uint64_t> header_layout_version(Bytes document) {
    constexpr std::uint8_t magic[4] = {0x23, 0x47, 0xC0, 0xAB};
    // A document shorter than the header, or one not starting with these four bytes, has no
    // version; the refusal is left to parse_project_data.
    if (document.size() < project_data_header_size || !std::equal(magic, magic + 4, document.begin())) return std::nullopt;
    // The version is the little-endian word in bytes 4 and 5: 0xD0 0x09 gives 2512.
    return static_cast<std::uint64_t>(document[4] | document[5] << 8);
}

bool admitted_layout(std::uint64_t version, bool structural_review) {
    // Current layouts 2512 to 2514 are always admitted; legacy layouts are admitted only under
    // structural review.
    return is_current_layout(version) || (structural_review && is_legacy_layout(version));
}

// True when an "EvSq" body read as event lines has a sounding line; bodies made of region records
// are passed over.
bool sounding_document(const std::vector<ProjectDataChunk>& chunks) {
    for (const ProjectDataChunk& chunk : chunks) {
        if (!chunk.has_tag("EvSq") || !holds_event_lines(chunk.body)) continue;
        for (std::size_t at = 0; at < chunk.body.size(); at += event_line_size)
            if (is_sounding_line(chunk.body.subspan(at, event_line_size))) return true;
    }
    return false;
}

// Three limitation texts; only the second depends on the review mode.
std::vector<std::string> limitations(bool structural_review) {
    return {"Read-only intake; MIDI destination edit/return is not qualified",
            structural_review ? "Structural content review only; source sample rate is retained as a fact. Destination "
                                "transfer, playback and audio timing are not admitted by this readback"
                              : "Mixed audio/MIDI inventory, fixed tempo,4/4,48kHz profile only; transfer routes may "
                                "impose narrower limits",
            "Instrument sound, note expression, automation, routing and region processing are not qualified by this "
            "inventory"};
}
}  // namespace

bool is_current_layout(std::uint64_t version) { return version >= 2512 && version <= 2514; }

bool is_legacy_layout(std::uint64_t version) {
    return version == 2505 || version == 2506 || version == 2509 || version == 2511;
}

void intake::IntakeDocument::index_chunks() {
    for (const ProjectDataChunk& chunk : chunks) {
        if (chunk.has_tag("AuCO")) {
            // A channel chunk of at least 153 bytes is indexed by id. One of at least 201 bytes is
            // also indexed by the 16 bytes starting 48 from its end; for a 201-byte body those are
            // bytes 153 to 168.
            if (chunk.body.size() >= 153) channels_by_id.emplace(chunk.id, &chunk);
            if (chunk.body.size() >= 201) {
                ChannelIdentity identity{};
                Bytes stored = chunk.body.subspan(chunk.body.size() - 48, 16);
                std::copy(stored.begin(), stored.end(), identity.begin());
                channels_by_identity[identity].push_back(&chunk);
            }
        } else if (chunk.class_code == 23 && chunk.has_tag("MSeq")) {
            // Sequence and event chunks of class 23 are grouped by number; the region step accepts
            // a number only when it has exactly one of each.
            region_sequences[chunk.number].push_back(&chunk);
        } else if (chunk.class_code == 23 && chunk.has_tag("EvSq")) {
            region_events[chunk.number].push_back(&chunk);
        }
    }
}

core::Result<LogicIntake> read_logic_intake(const std::filesystem::path& bundle, bool structural_review) {
    SavedFiles files = TRY(read_saved_files(bundle));
    const Bytes document_bytes = as_bytes(files.project_data);
    const Bytes metadata = as_bytes(files.metadata);

    // The layout is judged first: an older save keeps fewer settings in MetaData.plist, and
    // its users should hear that its version is the reason, not that the file is damaged.
    std::optional<std::uint64_t> version = header_layout_version(document_bytes);
    // A missing version is not refused here; the parse below reports the damage.
    if (version && !admitted_layout(*version, structural_review))
        return std::unexpected(refuse_intake(*version, "Native session layout version is not admitted"));

    intake::SongSettings settings = TRY(intake::read_song_settings(metadata, structural_review));

    intake::IntakeDocument document;
    document.bytes = document_bytes;
    document.chunks = TRY(parse_project_data(document_bytes));
    const std::uint64_t layout_version = *header_layout_version(document_bytes);
    document.legacy = is_legacy_layout(layout_version);
    // Wide positions need both structural review and a sounding event line; otherwise every field
    // is read narrow.
    document.encoding.wide = structural_review && sounding_document(document.chunks);
    // The indexes hold pointers into document.chunks, so indexing runs after the vector is filled,
    // and the vector must not change afterwards.
    document.index_chunks();

    // The song tempo word is read before the tempo events, because read_tempo_changes checks the
    // first event against it.
    const std::uint32_t song_word = TRY(intake::read_song_tempo(document, metadata));
    LogicIntake intake;
    intake.tempo_changes = TRY(intake::read_tempo_changes(document, song_word));
    intake::TrackList list = TRY(intake::read_track_list(document, settings.tracks));
    // The region step takes the track list to find the arrangement, and the track count to bound
    // each region's track number.
    intake::Regions regions = TRY(intake::read_regions(document, list, settings.tracks));

    // The second read is compared with the first; any difference in either file refuses the whole
    // result.
    SavedFiles again = TRY(read_saved_files(bundle));
    if (again.project_data != files.project_data || again.metadata != files.metadata)
        return std::unexpected(
            refuse_intake(bundle.string(), "Source changed during intake; retry after saving and closing"));

    // The revision hashes the first ProjectData read, which the comparison has just shown to be
    // unchanged.
    intake.revision = core::sha256_hex(files.project_data);
    intake.tracks = std::move(list.tracks);
    intake.midi_regions = std::move(regions.regions);
    intake.midi_folders = std::move(regions.folders);
    intake.limitations = limitations(structural_review);
    intake.layout_version = layout_version;
    intake.sample_rate = settings.sample_rate;
    // The word holds the tempo in ten-thousandths of a beat per minute: 1,200,000 gives 120.0.
    intake.tempo = song_word / 10'000.0;
    intake.meter_numerator = settings.meter_numerator;
    intake.meter_denominator = settings.meter_denominator;
    intake.ticks_per_quarter = document.encoding.ticks_per_quarter();
    return intake;
}

}  // namespace porterly::logic
