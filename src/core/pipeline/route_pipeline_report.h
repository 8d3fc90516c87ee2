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

// Everything the writer and the report need, prepared by convert_session.
struct ReportInput {
    SessionModel working;  // tracks, tempo and grid as written
    std::vector<Entry> session_notes;  // the reader's own ledger lines
    Lineage lineage;
    const DestinationAdapter* destination = nullptr;
    TimingSet writer_timing;
    std::vector<AutomationLane> accepted_lanes;
    PluginSet writer_plugins;
    std::uint64_t original_clip_count = 0;
    std::vector<AudioClip> working_clips;  // all of them, whatever the writer gets
    TimingSet working_timing;              // full
    SourceExtras extras;
    std::vector<AutomationLane> refused_lanes;
    std::uint64_t lanes_not_written = 0;
    bool carries_audio = false;
    bool carries_timing = false;
    bool carries_automation = false;
    bool carries_plugins = false;
    std::uint64_t plugins_not_written = 0;   // by other makers, on chains of tracks not written
    std::uint64_t built_in_not_written = 0;  // built-in effects there
    std::uint64_t named_tracks = 0;
    std::uint64_t numbered_tracks = 0;
    GridRecord grid;
    std::string destination_id;
    std::filesystem::path output;  // as the user gave it

    // What the writer gets: every clip when it carries audio, none otherwise (one list, not a copy).
    std::span<const AudioClip> writer_clips() const {
        return carries_audio ? std::span<const AudioClip>(working_clips) : std::span<const AudioClip>();
    }
};

struct PluginCounts {
    std::uint64_t by_other_makers = 0;
    std::uint64_t built_in = 0;
    std::uint64_t with_settings = 0;  // of by_other_makers
    std::uint64_t unreadable = 0;
    bool operator==(const PluginCounts&) const = default;
};

// Over the chains' entries, a chain repeated under the same key counted once.
PluginCounts count_plugins(const PluginSet& plugins);

// "2 volume, 1 plug-in setting": the targets that occur, in target order.
std::string describe_lane_targets(std::span<const AutomationLane> lanes);

bool has_note_of_element(std::span<const Entry> notes, Element element);

// The plug-in statements of the report (plugin_state and stock_plugins).
void report_plugins(std::vector<Entry>& ledger, const ReportInput& input);

// The ledger of a written conversion (every step but the writing and the lineage).
std::vector<Entry> build_ledger(const ReportInput& input, const WrittenProject& written);

// The history sentence for an extended lineage; none before a second conversion.
std::optional<std::string> lineage_sentence(const Lineage& extended, std::string_view destination);

// Writes the destination project into `payload`, builds the report and writes the lineage file.
Result<ConvertedSession> write_and_report(ReportInput input, const std::filesystem::path& payload);

}  // namespace porterly::core
