#pragma once
// The in-memory project every generic route moves through: what a format reader produces and a
// format writer consumes. All musical positions and lengths are whole ticks of the session's own
// grid (ticks_per_quarter); audio offsets are sample frames.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/automation/automation.h"
#include "core/time/exact_time.h"
#include "core/report/ledger.h"

namespace porterly::core {

// Format ids: the registry keys and the answer of each adapter's format_id.
inline constexpr std::string_view logic_format_id = "logic";
inline constexpr std::string_view pro_tools_format_id = "pro_tools";
inline constexpr std::string_view live_format_id = "live";
inline constexpr std::string_view reaper_format_id = "reaper";

// The two options of a conversion request that the source reads take (only the Logic Pro
// reader acts on them).
struct ReadOptions {
    bool unstretched_flex = false;         // read time-stretched audio unstretched instead of refusing it
    bool leave_out_muted_regions = false;  // leave out the notes of muted regions
    bool operator==(const ReadOptions&) const = default;
};

struct NoteItem {
    std::uint64_t start = 0;   // ticks
    std::uint64_t length = 0;  // ticks, at least 1
    std::uint8_t channel = 1;  // 1 to 16
    std::uint8_t key = 0;      // 0 to 127
    std::uint8_t velocity = 0;  // note-on velocity ("strength" in user texts)
    bool operator==(const NoteItem&) const = default;
};

// A track counts as a MIDI track for edition limits when it has notes or no audio clip names it.
struct SessionTrack {
    std::string name;  // may be empty
    std::vector<NoteItem> notes;
    bool operator==(const SessionTrack&) const = default;
};

struct AudioFileRef {
    std::filesystem::path path;  // two clips play the same file when their paths are equal
    std::string sha256;          // 64 lower-case hex digits of the bytes as read
    std::uint64_t frames = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    bool operator==(const AudioFileRef&) const = default;
};

// One audio file's description, shared by every clip that plays the file (a project of many clips
// names few files) and never changed in place. Compared, copied and assigned as the description it
// holds. With `can_be_absent` it may hold none, as std::optional would; without, an empty one
// reads as AudioFileRef{}.
template <bool can_be_absent>
class SharedFileRef {
public:
    SharedFileRef() = default;
    SharedFileRef(AudioFileRef file) : file_(std::make_shared<const AudioFileRef>(std::move(file))) {}
    SharedFileRef(std::nullopt_t) requires can_be_absent {}
    SharedFileRef(const SharedFileRef<!can_be_absent>& other) requires can_be_absent
        : file_(other.shared() ? other.shared() : std::make_shared<const AudioFileRef>()) {}
    // So that `clip.file = {path, sha256, frames, rate, channels}` reads as it would for the value.
    SharedFileRef& operator=(AudioFileRef file) { return *this = SharedFileRef(std::move(file)); }

    explicit operator bool() const requires can_be_absent { return file_ != nullptr; }
    bool has_value() const requires can_be_absent { return file_ != nullptr; }
    const AudioFileRef& operator*() const { return file_ ? *file_ : no_file(); }
    const AudioFileRef* operator->() const { return &**this; }

    // A copy of the description (an empty one when there is none) for this holder alone, to change:
    // clips that shared it keep theirs.
    AudioFileRef& edit() {
        auto own = std::make_shared<AudioFileRef>(**this);
        AudioFileRef& changed = *own;
        file_ = std::move(own);
        return changed;
    }

    bool operator==(const SharedFileRef& other) const {
        if (can_be_absent && (file_ == nullptr) != (other.file_ == nullptr)) return false;
        return file_ == other.file_ || **this == *other;
    }

    const std::shared_ptr<const AudioFileRef>& shared() const { return file_; }

private:
    static const AudioFileRef& no_file() {
        static const AudioFileRef empty;
        return empty;
    }

    std::shared_ptr<const AudioFileRef> file_;
};

using SharedAudioFile = SharedFileRef<false>;
using OptionalSharedAudioFile = SharedFileRef<true>;

struct AudioClip {
    SharedAudioFile file;
    OptionalSharedAudioFile right_file;  // split stereo: this holds the right side, file the left
    std::uint64_t track = 0;                 // index into SessionModel::tracks
    std::uint64_t position = 0;              // ticks
    std::uint64_t length = 0;                // ticks
    std::uint64_t file_offset = 0;           // sample frames into the file, never rescaled
    double gain = 1.0;                       // linear factor
    std::uint64_t fade_in = 0;               // ticks
    std::uint64_t fade_out = 0;              // ticks
    bool muted = false;
    bool operator==(const AudioClip&) const = default;
};

struct SessionModel {
    std::vector<SessionTrack> tracks;  // project order; clips and lanes name a track by index
    double tempo = 120.0;              // starting tempo, beats per minute
    std::uint32_t ticks_per_quarter = 960;
    std::vector<AudioClip> audio_clips;  // the reader's placement order
    std::vector<Entry> notes;            // the reader's own ledger lines
    bool operator==(const SessionModel&) const = default;
};

struct MeterPoint {
    std::uint64_t position = 0;  // ticks
    std::uint32_t numerator = 4;
    std::uint32_t denominator = 4;
    bool operator==(const MeterPoint&) const = default;
};

struct Marker {
    std::string name;
    std::uint64_t position = 0;  // ticks
    bool operator==(const Marker&) const = default;
};

struct MixState {
    double volume = 1.0;  // linear gain
    double pan = 0.0;     // -1 left to 1 right
    bool mute = false;
    bool solo = false;
    bool switched_off = false;  // deactivated in the source
    bool operator==(const MixState&) const = default;
};

struct TimingSet {
    std::vector<TempoPoint> tempo_points;  // position order, the first included; empty = one steady tempo
    std::vector<MeterPoint> time_signatures;
    std::vector<Marker> markers;
    std::vector<MixState> mix_states;  // empty, or exactly one per track in track order
    std::uint64_t gradual_tempo_changes = 0;  // source ramps that the tempo points give as steps
    bool levels_read = false;  // false: volume and pan hold 1.0 and 0.0, only the switches were read
    bool operator==(const TimingSet&) const = default;
};

// Points minus one; none for an empty list.
std::uint64_t tempo_change_count(const TimingSet& timing);

// The plug-in's kind; the value is its code.
enum class PluginFormat : std::uint8_t { audio_unit = 0, vst2 = 1, vst3 = 2, aax = 3, built_in = 4 };
// The plug-in's place on its channel.
enum class PluginRole : std::uint8_t { instrument = 0, audio_effect = 1, midi_effect = 2 };
enum class SwitchState : std::uint8_t { on = 0, switched_off = 1, undetermined = 2 };

// "audio_unit", "vst2", "vst3", "aax", "built_in".
std::string_view plugin_format_text(PluginFormat format);
// "instrument", "audio_effect", "midi_effect".
std::string_view plugin_role_text(PluginRole role);

struct PluginEntry {
    std::string maker;       // for an Audio Unit its four-character manufacturer code
    std::string identifier;  // Audio Unit "type/subtype", VST3 class id, or the reader's own code
    std::string name;        // may be empty
    std::optional<std::vector<std::uint8_t>> settings;  // saved state, when the source holds one
    std::uint32_t slot = 0;
    SwitchState switch_state = SwitchState::on;
    PluginRole role = PluginRole::audio_effect;  // with slot, the entry's position key
    PluginFormat format = PluginFormat::audio_unit;
    bool operator==(const PluginEntry&) const = default;
};

struct PluginChain {
    // Chains with the same key are one chain listed more than once; only the first counts.
    std::optional<std::uint64_t> key;
    std::vector<PluginEntry> entries;  // chain order
    std::uint64_t track = 0;           // index into SessionModel::tracks
    bool operator==(const PluginChain&) const = default;
};

struct PluginSet {
    std::vector<PluginChain> chains;
    std::uint64_t unreadable = 0;                 // on the carried tracks' own chains
    std::uint64_t elsewhere_by_other_makers = 0;  // on a bus, the master or a track not carried
    std::uint64_t elsewhere_built_in = 0;
    std::uint64_t elsewhere_unclassified = 0;
    bool operator==(const PluginSet&) const = default;
};

struct WrittenProject {
    std::filesystem::path project_path;  // the file or bundle created inside the output folder
    std::vector<Entry> notes;            // the writer's own report lines
    bool operator==(const WrittenProject&) const = default;
};

// A kind of automation a reader leaves out, and how many of it.
struct AutomationLeftOut {
    std::string description;
    std::uint64_t count = 0;
    bool operator==(const AutomationLeftOut&) const = default;
};

// What the worker gathers with the source operations besides the session and the timing.
struct SourceExtras {
    std::vector<AutomationLane> lanes;
    PluginSet plugins;
    std::vector<AutomationLeftOut> automation_left_out;
    std::uint64_t sloped_segments = 0;  // segments drawn as straight lines in the source's own units, kept approximately
    bool operator==(const SourceExtras&) const = default;
};

// The Element codes a reader can carry, in the reader's order.
using CarriedFeatures = std::vector<Element>;

}  // namespace porterly::core
