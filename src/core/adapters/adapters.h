#pragma once
// The two interfaces every format implements: a reader (SourceAdapter) that turns a saved
// project into the session model, and a writer (DestinationAdapter) that writes a new project
// from it. Adapters hold no state: every operation reads or writes the project files afresh.
//
// The short forms forward to the long ones (and the writes down one chain), so a format
// implements only what it needs; the pipeline and the worker always call the long forms.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/automation/automation.h"
#include "core/report/ledger.h"
#include "core/errors/result.h"
#include "core/model/session_model.h"

namespace porterly::core {

class SourceAdapter {
public:
    virtual ~SourceAdapter() = default;

    // "logic", "pro_tools", "live" or "reaper".
    virtual std::string_view format_id() const = 0;

    virtual Result<SessionModel> read_session(const std::filesystem::path& project) const = 0;
    virtual Result<SessionModel> read_session_with_option(const std::filesystem::path& project,
                                                          const ReadOptions&) const {
        return read_session(project);
    }

    virtual Result<TimingSet> read_timing(const std::filesystem::path& project) const = 0;
    virtual Result<TimingSet> read_timing_with_option(const std::filesystem::path& project, const ReadOptions&) const {
        return read_timing(project);
    }

    // Describes the reader; no conversion step depends on it.
    virtual CarriedFeatures carried_features() const = 0;

    virtual Result<std::vector<AutomationLane>> read_automation(const std::filesystem::path&) const {
        return std::vector<AutomationLane>{};
    }
    virtual Result<std::vector<AutomationLane>> read_automation_with_option(const std::filesystem::path& project,
                                                                            const ReadOptions&) const {
        return read_automation(project);
    }

    // Never fail: a reader that cannot read answers an empty list or 0.
    virtual std::vector<AutomationLeftOut> automation_left_out(const std::filesystem::path&,
                                                               const ReadOptions&) const {
        return {};
    }
    virtual std::uint64_t sloped_segment_count(const std::filesystem::path&, const ReadOptions&) const { return 0; }

    virtual Result<PluginSet> read_plugins(const std::filesystem::path&, const ReadOptions&) const {
        return PluginSet{};
    }

protected:
    SourceAdapter() = default;
    SourceAdapter(const SourceAdapter&) = default;
    SourceAdapter& operator=(const SourceAdapter&) = default;
};

// A statement that replaces the report's audio sentence when the session has audio.
struct DestinationNote {
    Fate fate = Fate::approximated;
    std::string text;
    bool operator==(const DestinationNote&) const = default;
};

// How a writer's output grows with the session's audio, for the free-space estimate: it copies
// the source audio files, renders every track to audio of its own length, or writes no audio of
// its own (a fixed allowance then covers what it writes).
enum class OutputAudio { copied_files, rendered_tracks, none };

class DestinationAdapter {
public:
    virtual ~DestinationAdapter() = default;

    virtual std::string_view format_id() const = 0;
    virtual bool carries_audio() const = 0;
    virtual std::optional<DestinationNote> destination_note(std::uint64_t /*audio_clip_count*/) const {
        return std::nullopt;
    }
    // What the destination does with region fades and with volume (faders, region gain) when the
    // session has audio, for one that does more or less than carry them as settings; none keeps
    // the report's usual statements.
    virtual std::optional<DestinationNote> fades_note() const { return std::nullopt; }
    virtual std::optional<DestinationNote> volume_note() const { return std::nullopt; }
    virtual bool carries_split_stereo() const = 0;
    virtual OutputAudio output_audio() const { return OutputAudio::none; }
    virtual bool needs_track_names() const = 0;
    // A track with both audio clips and notes becomes two tracks.
    virtual bool splits_mixed_tracks() const = 0;
    virtual bool needs_distinct_track_names() const = 0;
    // The writer's note grid; none when it keeps the session's grid.
    virtual std::optional<std::uint32_t> ticks_per_quarter() const = 0;
    // Tempo changes, time signatures, markers and mixer states from a TimingSet.
    virtual bool carries_timing() const = 0;

    // "output" is the folder to create; it must not exist yet. "clips" is empty when the writer
    // does not carry audio.
    virtual Result<WrittenProject> write_without_timing(const SessionModel& session, std::span<const AudioClip> clips,
                                                        const std::filesystem::path& output) const {
        return write_with_timing(session, clips, TimingSet{}, output);
    }

    virtual bool carries_automation() const = 0;
    virtual bool accepts_lane_target(const AutomationTarget& target) const = 0;
    virtual bool carries_plugins() const = 0;
    virtual bool accepts_plugin(const PluginEntry& entry) const = 0;
    virtual bool keeps_plugin_settings() const = 0;

    virtual Result<WrittenProject> write_with_automation(const SessionModel& session, std::span<const AudioClip> clips,
                                                         const TimingSet& timing,
                                                         std::span<const AutomationLane> lanes,
                                                         const std::filesystem::path& output) const {
        return write_full(session, clips, timing, lanes, PluginSet{}, output);
    }
    // The write the pipeline calls; a writer whose real work sits elsewhere in the chain
    // forwards from here with the extra arguments dropped.
    virtual Result<WrittenProject> write_full(const SessionModel& session, std::span<const AudioClip> clips,
                                              const TimingSet& timing, std::span<const AutomationLane> lanes,
                                              const PluginSet& plugins, const std::filesystem::path& output) const = 0;
    virtual Result<WrittenProject> write_with_timing(const SessionModel& session, std::span<const AudioClip> clips,
                                                     const TimingSet& timing,
                                                     const std::filesystem::path& output) const {
        return write_with_automation(session, clips, timing, {}, output);
    }

protected:
    DestinationAdapter() = default;
    DestinationAdapter(const DestinationAdapter&) = default;
    DestinationAdapter& operator=(const DestinationAdapter&) = default;
};

}  // namespace porterly::core
