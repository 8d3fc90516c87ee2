#pragma once
// The middle of a generic conversion: the destination writer fills the payload folder, then the
// plain-language report (the fidelity ledger) says element by element what was kept exactly,
// kept approximately or not carried over, and the lineage record is extended and written.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/adapters/adapters.h"
#include "core/adapters/destination_capabilities.h"
#include "core/report/ledger.h"
#include "core/report/lineage.h"
#include "core/errors/result.h"
#include "core/pipeline/route_pipeline_working.h"
#include "core/model/session_model.h"

namespace porterly::core {

// What a conversion hands back to the worker.
struct ConvertedSession {
    Lineage lineage;  // extended, as written into the project
    std::vector<SessionTrack> tracks;
    double tempo = 120.0;
    std::uint32_t ticks_per_quarter = 960;
    std::vector<AudioClip> clips;  // those handed to the writer
    std::vector<Entry> ledger;
    std::filesystem::path project_path;  // inside the published output once convert_session returns
    std::optional<std::string> lineage_sentence;  // none for a project converted fewer than twice
    bool operator==(const ConvertedSession&) const = default;
};

// The destination as the writer and the report see it.
struct ReportDestination {
    const DestinationAdapter* adapter = nullptr;  // the write itself and questions about one thing
    std::string id;
    DestinationCapabilities carries;
};

// What the source gave, on the working grid and in working order, before anything was set aside.
struct SourceContent {
    std::vector<Entry> notes;  // the reader's own ledger lines
    SourceExtras extras;       // lanes, automation not read, sloped segments, plug-ins
    TimingSet timing;          // full, whether or not the destination carries it
    std::vector<AudioClip> clips;  // all of them, whatever the writer gets
};

// What the writer gets besides the clips and the timing, which depend on what it carries.
struct WriterInput {
    SessionModel session;  // tracks, tempo and grid as written; audio_clips stays empty
    std::vector<AutomationLane> lanes;  // those whose target the destination accepts
    PluginSet plugins;                  // the chains of tracks written, when it carries plug-ins
};

// What preparing the working copy changed (names, grid) or left out before writing.
struct WorkingChanges {
    std::uint64_t named_tracks = 0;     // given a "Track" name
    std::uint64_t numbered_tracks = 0;  // given a number because they shared a name
    GridRecord grid;
    std::vector<AutomationLane> refused_lanes;  // their target is one the destination does not take
    std::uint64_t lanes_of_tracks_not_written = 0;
    PluginCounts plugins_of_tracks_not_written;
};

// Everything the writer and the report need, prepared by convert_session.
struct ReportInput {
    ReportDestination destination;
    SourceContent source;
    WriterInput writer;
    WorkingChanges changes;
    Lineage lineage;
    std::filesystem::path output;  // as the user gave it

    // Every clip when the destination carries audio, none otherwise (one list, not a copy).
    std::span<const AudioClip> writer_clips() const;
    // The full timing when the destination carries timing, an empty set otherwise.
    const TimingSet& writer_timing() const;
};

// "2 volume, 1 plug-in setting": the targets that occur, in target order.
std::string describe_lane_targets(std::span<const AutomationLane> lanes);

bool has_note_of_element(std::span<const Entry> notes, Element element);

// Element statements from the pieces they need, as the destination carries them.
// Tempo, time signatures, markers and mixer states, over the full timing and all the clips.
void report_timing(std::vector<Entry>& ledger, const TimingSet& timing, std::span<const AudioClip> clips,
                   const DestinationCapabilities& carries);
// plugin_state and stock_plugins: the source's plug-ins, those handed to the writer and those of
// tracks not written.
void report_plugins(std::vector<Entry>& ledger, const PluginSet& in_source, const PluginSet& for_writer,
                    const PluginCounts& of_tracks_not_written, const ReportDestination& destination);

// The ledger of a written conversion (every step but the writing and the lineage).
std::vector<Entry> build_ledger(const ReportInput& input, const WrittenProject& written);

// The history sentence for an extended lineage; none before a second conversion.
std::optional<std::string> lineage_sentence(const Lineage& extended, std::string_view destination);

// Writes the destination project into `payload`, builds the report and writes the lineage file.
Result<ConvertedSession> write_and_report(ReportInput input, const std::filesystem::path& payload);

}  // namespace porterly::core
