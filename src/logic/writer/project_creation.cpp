/*
 * Builds a new Logic project bundle from the session model by editing an embedded template
 * document. build_logic_project_files checks the track count and the tempo, reuses the template's
 * instrument row for the first track and adds rows for the others. It then names each track's
 * environment object, writes a MIDI region for each track that has notes, and stamps the tempo.
 * Finally it emits ProjectData alongside two property lists, which create_logic_project writes
 * under the output folder.
 */
#include "logic/writer/project_creation.h"

#include <cmath>
#include <string>

#include "core/errors/refusals.h"
#include "core/files/output_files.h"
#include "logic/templates/embedded_templates.h"
#include "logic/writer/bplist_writer.h"
#include "logic/writer/midi_region.h"
#include "logic/writer/native_fields.h"
#include "logic/writer/record_lookups.h"
#include "logic/writer/track_rows.h"

namespace porterly::logic {

namespace {

constexpr std::uint32_t written_sample_rate = 48'000;
constexpr std::uint8_t instrument_row_marker = 0x85;
// An EvSq entry whose type word is 96 counts as a tempo event, and its value line is the one with
// 0x88 in byte 7.
constexpr std::uint32_t tempo_event_type = 96;
constexpr std::uint8_t tempo_value_marker = 0x88;

std::string file_in_bundle(std::string_view path) { return "session.logicx/" + std::string(path); }

std::string as_string(const ByteBuffer& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The tempo in the Song chunk and in every tempo event's value line.
core::Status write_tempo(Records& records, std::uint32_t tempo_word) {
    const auto song = find_record(records, 0, "Song");
    // A template without a Song record still has its tempo events updated.
    if (song) {
        TRY(write_native_int(records[*song].body, 110, tempo_word, 4));
        TRY(write_native_int(records[*song].body, 114, tempo_word, 4));
    }
    for (ChunkRecord& record : records) {
        // EvSq bodies are read as 16-byte lines; a body of any other size is left unchanged.
        if (!record_has_tag(record, "EvSq") || record.body.size() % 16 != 0) continue;
        bool in_tempo_entry = false;
        for (std::size_t line = 0; line < record.body.size(); line += 16) {
            const std::uint8_t marker = record.body[line + 7];
            if (marker < 0x80) {
                // A line whose byte 7 is below 0x80 opens an entry whose type is its first two
                // bytes read little-endian; lines with byte 7 at 0x80 or above belong to the entry
                // opened last.
                in_tempo_entry = (record.body[line] | record.body[line + 1] << 8) == tempo_event_type;
            } else if (in_tempo_entry && marker == tempo_value_marker) {
                TRY(write_native_int(record.body, line, tempo_word, 4));
            }
        }
    }
    return {};
}

}  // namespace

core::Result<std::uint32_t> logic_tempo_word(double tempo) {
    const auto refused = [] {
        return std::unexpected(
            core::refuse_logic_creation("tempo", "The tempo cannot be represented exactly by this native Logic profile"));
    };
    // The range 20 to 400 keeps the word at 4,000,000 or below, well inside a u32.
    if (!std::isfinite(tempo) || tempo < 20.0 || tempo > 400.0) return refused();
    // A decimal tempo such as 120.1 has no exact binary form: its product lands a hair off the
    // whole number it stands for, while 120.00005 lands half a unit off.
    const double word = tempo * 10'000.0;
    const double whole = std::round(word);
    // A gap of one millionth of a unit separates rounding noise from a real fractional part.
    if (std::fabs(word - whole) > 1e-6) return refused();
    return static_cast<std::uint32_t>(whole);
}

core::Result<core::OutputFiles> build_logic_project_files(const core::SessionModel& session) {
    const std::size_t count = session.tracks.size();
    if (count == 0 || count > logic_writer_track_limit || session.ticks_per_quarter == 0)
        return std::unexpected(core::refuse_logic_creation(
            "track inventory", "This session has " + std::to_string(count) +
                                   " MIDI tracks. The current native writer requires 1 to " +
                                   std::to_string(logic_writer_track_limit) +
                                   " tracks and a declared musical grid. No tracks were dropped; keep the complete "
                                   "source until a compatible writer profile is available"));
    const std::uint32_t tempo_word = TRY(logic_tempo_word(session.tempo));

    NativeDocument document = TRY(parse_template_document(base_project_template()));
    // The template's instrument row is the Trak with a 58-byte body and 0x85 at byte 51; its
    // number at body offset 8 becomes the first track's number.
    const auto instrument_row = find_record(document.records, 0, "Trak", [](const ChunkRecord& record) {
        return record.body.size() == 58 && record.body[51] == instrument_row_marker;
    });
    if (!instrument_row)
        return std::unexpected(core::refuse_logic_creation("track profile", "The native instrument row is missing"));
    std::vector<std::uint32_t> numbers{TRY(read_native_field(document.records[*instrument_row].body, 8, 4))};
    for (std::size_t i = 1; i < count; ++i)
        numbers.push_back(TRY(add_track_rows(document, numbers.back(), session.tracks[i].name)));

    for (std::size_t i = 0; i < count; ++i) {
        const core::SessionTrack& track = session.tracks[i];
        Records& records = document.records;
        const auto object = find_environment_object(records, numbers[i]);
        if (!object)
            return std::unexpected(core::refuse_logic_creation(track.name, "The new track identity is missing"));
        // The name is written before the flags at 45 are read; because the name field starts at
        // 158, its change in size cannot move byte 45.
        TRY(write_native_name(records[*object], 158, track.name));
        const std::uint32_t flags = TRY(read_native_field(records[*object].body, 45, 1));
        // Sets bit 0 of the flags byte at offset 45 and keeps its other bits.
        TRY(write_native_int(records[*object].body, 45, flags | 1u, 1));
        const auto row = find_track_chunk_by_number(std::span<const ChunkRecord>(records), numbers[i]);
        if (!row) return std::unexpected(core::refuse_logic_creation(track.name, "The new track row is missing"));
        // A track with no notes keeps its row and name but gets no region.
        if (track.notes.empty()) continue;
        // The position counts from 1 and fits in a u8 because the track count is at most 255.
        TRY(write_midi_region(document, track, session.ticks_per_quarter, numbers[i],
                              static_cast<std::uint8_t>(i + 1), *row));
    }
    // The tempo is written last, after every region has been appended, so the EvSq records added
    // for regions are scanned as well.
    TRY(write_tempo(document.records, tempo_word));

    const ByteBuffer project_data = TRY(emit_project_data(document));
    // Dividing the word gives back the checked tempo, for example 120.1 from 1,201,000.
    const ByteBuffer metadata = TRY(write_metadata_plist(count, written_sample_rate, tempo_word / 10'000.0));
    const ByteBuffer information = TRY(write_project_information_plist(false));
    return core::OutputFiles{
        {file_in_bundle("Alternatives/000/ProjectData"), as_string(project_data)},
        {file_in_bundle("Alternatives/000/MetaData.plist"), as_string(metadata)},
        {file_in_bundle("Resources/ProjectInformation.plist"), as_string(information)},
    };
}

core::Result<core::WrittenProject> create_logic_project(const core::SessionModel& session,
                                                        const std::filesystem::path& output) {
    const core::OutputFiles files = TRY(build_logic_project_files(session));
    TRY(core::write_output_files(output, files));
    return core::WrittenProject{output / "session.logicx", {}};
}

}  // namespace porterly::logic
