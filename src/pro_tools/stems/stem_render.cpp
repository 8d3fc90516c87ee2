/*
 * Renders one track's sounding clips into a 32-bit float stem file. render_track_stem drops muted
 * clips and clips in another sample rate, sorts the rest by source path, and places each with
 * tick_to_frame. It then sizes and opens the file. Each clip is rendered block by block through
 * render_clip_block, which picks the source's sample format once per block. StemFileWriter::add
 * sums each block into the file at the clip's absolute sample index. One AutomationGain serves
 * every clip of the track, and two SourceSlots keep at most one left and one right source loaded.
 */
#include "pro_tools/stems/stem_render.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/errors/cancellation.h"
#include "core/files/durable_file.h"
#include "core/time/exact_time.h"
#include "core/time/tempo_walk.h"
#include "pro_tools/stems/clip_audio.h"
#include "pro_tools/stems/stem_file.h"
#include "pro_tools/stems/stem_problems.h"

namespace porterly::pro_tools {

namespace {

// Gain is evaluated only at multiples of this many frames; it must stay a power of two because
// AutomationGain::at finds a block's start by masking off the low bits.
constexpr std::uint64_t gain_block_frames = 256;

// The tempo at tick 0 is the first tempo point's value when that point sits at position 0,
// otherwise the session's own tempo; frames_per_tick, tick_to_frame and the automation tempo map
// all start from it, so they agree.
double starting_tempo(const StemInput& input) {
    const auto& points = input.timing.tempo_points;
    return !points.empty() && points.front().position == 0 ? points.front().bpm : input.session.tempo;
}

// The largest frames-per-tick at the track's rate; refused when the timing cannot place audio.
core::Result<double> frames_per_tick(const StemInput& input, std::uint32_t sample_rate) {
    const double first = starting_tempo(input);
    // Starts from the opening tempo and lowers it to the slowest non-NaN point, since the slowest
    // tempo gives the most frames per tick.
    double slowest = first;
    for (const core::TempoPoint& point : input.timing.tempo_points)
        if (!std::isnan(point.bpm)) slowest = std::min(slowest, point.bpm);
    // Example: 48000 Hz, 960 ticks per quarter and a slowest tempo of 120 bpm give 48000 * 60 /
    // (960 * 120) = 25 frames per tick.
    const double largest = sample_rate * 60.0 / (static_cast<double>(input.session.ticks_per_quarter) * slowest);
    // A zero or negative slowest tempo makes the result infinite or not positive, so this one test
    // also refuses those; a NaN opening tempo fails the finiteness check.
    const bool usable = std::isfinite(input.session.tempo) && input.session.tempo > 0 && std::isfinite(first) &&
                        first > 0 && input.session.ticks_per_quarter != 0 && std::isfinite(largest) && largest > 0;
    if (!usable)
        return std::unexpected(refuse_stem_write("tempo", "The session's tempo or time grid is not usable for audio"));
    return largest;
}

// Volume times (1 - mute) of the track's lanes, taken twice per 256-frame block and
// interpolated in between.
class AutomationGain {
public:
    AutomationGain(const StemInput& input, std::size_t track, std::uint32_t sample_rate)
        : map_(input.timing.tempo_points, input.session.ticks_per_quarter, starting_tempo(input)),
          sample_rate_(sample_rate) {
        // Only the first volume lane and the first mute lane of this track are used; later lanes
        // of the same kind are ignored. The stored pointers refer into input.lanes, which must
        // outlive this object.
        for (const core::AutomationLane& lane : input.lanes) {
            if (lane.track != track) continue;
            if (std::holds_alternative<core::VolumeTarget>(lane.target) && volume_ == nullptr) volume_ = &lane;
            if (std::holds_alternative<core::MuteTarget>(lane.target) && mute_ == nullptr) mute_ = &lane;
        }
    }

    double at(std::uint64_t frame) {
        if (volume_ == nullptr && mute_ == nullptr) return 1.0;
        // Each 256-frame block is computed once: its two end levels are cached and recomputed only
        // when the frame lands in another block. Example: frame 300 lies in block 256, so the gain
        // is from_ plus 44/256 of the way to to_.
        const std::uint64_t block = frame & ~(gain_block_frames - 1);
        if (block != block_) {
            block_ = block;
            from_ = level(block);
            to_ = level(block + gain_block_frames);
        }
        return from_ + static_cast<double>(frame - block) / static_cast<double>(gain_block_frames) * (to_ - from_);
    }

private:
    // Converts the absolute frame to seconds, then to ticks through the tempo map, then reads the
    // lanes. A lane without a value there counts as full volume and no mute, and mute is clamped
    // to 0..1 so the factor stays between 0 and the volume.
    double level(std::uint64_t frame) const {
        const double seconds = static_cast<double>(frame) / sample_rate_;
        const core::AutomationTime time{map_.ticks_at(seconds), 0};
        double volume = 1.0;
        double mute = 0.0;
        if (volume_ != nullptr) volume = core::automation_value_at(volume_->points, time).value_or(1.0);
        if (mute_ != nullptr) mute = std::clamp(core::automation_value_at(mute_->points, time).value_or(0.0), 0.0, 1.0);
        return volume * (1.0 - mute);
    }

    core::PreparedTempoMap map_;
    std::uint32_t sample_rate_;
    const core::AutomationLane* volume_ = nullptr;
    const core::AutomationLane* mute_ = nullptr;
    // Starts at the maximum, which no masked block start can equal, so the first call always
    // computes the levels.
    std::uint64_t block_ = std::numeric_limits<std::uint64_t>::max();
    double from_ = 1.0;
    double to_ = 1.0;
};

// A clip placed in track frames. start and span come from its tick position and length, length is
// the part its file can supply, and the fades already fit within length. left and right are set
// only just before rendering.
struct PlacedClip {
    const core::AudioClip* clip = nullptr;
    std::uint64_t start = 0;
    std::uint64_t span = 0;
    std::uint64_t length = 0;  // frames taken from the file
    std::uint64_t fade_in = 0;
    std::uint64_t fade_out = 0;
    const ClipAudio* left = nullptr;
    const ClipAudio* right = nullptr;
};

core::Result<PlacedClip> place(const StemInput& input, std::uint32_t rate, double tolerance,
                               const core::AudioClip& clip, StemCounts& counts) {
    PlacedClip placed;
    placed.clip = &clip;
    std::uint64_t end_tick = 0;
    // The end tick is checked for overflow before any conversion, since the sum of position and
    // length feeds tick_to_frame.
    if (__builtin_add_overflow(clip.position, clip.length, &end_tick))
        return std::unexpected(
            refuse_stem_write("audio position", "A region sits too far into the session for one audio file"));
    // Start and end are converted separately so the span follows any tempo change inside the clip.
    placed.start = TRY(tick_to_frame(input, rate, clip.position));
    const std::uint64_t end = TRY(tick_to_frame(input, rate, end_tick));
    placed.span = end > placed.start ? end - placed.start : 0;
    // These are the frames the file still has after the clip's offset; an offset at or past the
    // file's end leaves none, and the clip then renders nothing.
    const std::uint64_t available = clip.file->frames > clip.file_offset ? clip.file->frames - clip.file_offset : 0;
    placed.length = std::min(placed.span, available);
    // A shortfall up to one tick's worth of frames counts as rounding. Example: at 25 frames per
    // tick, a clip 20 frames short is not counted, while one 30 frames short is.
    if (std::ceil(tolerance) < static_cast<double>(placed.span - placed.length)) ++counts.shortened;
    // Fade lengths in ticks are converted as if they ran from the session's start, then capped at
    // the clip's length.
    std::uint64_t fade_in = std::min(TRY(tick_to_frame(input, rate, clip.fade_in)), placed.length);
    std::uint64_t fade_out = std::min(TRY(tick_to_frame(input, rate, clip.fade_out)), placed.length);
    // Fades that together exceed the length are scaled in proportion and rounded down. Example:
    // length 100 with fades of 80 and 60 gives a scale of 100/140, so 57 and 42 frames.
    if (fade_in + fade_out > placed.length) {
        const double scale = static_cast<double>(placed.length) / static_cast<double>(fade_in + fade_out);
        fade_in = static_cast<std::uint64_t>(std::floor(static_cast<double>(fade_in) * scale));
        fade_out = std::min(static_cast<std::uint64_t>(std::floor(static_cast<double>(fade_out) * scale)),
                            placed.length - fade_in);
    }
    placed.fade_in = fade_in;
    placed.fade_out = fade_out;
    return placed;
}

// The clip's contribution to `frames` of its own frames from `first` on, every output channel;
// the left file's samples read as `format`.
template <SampleFormat format>
void render_frames(std::vector<float>& block, std::uint64_t first, std::uint64_t frames, std::uint16_t channels,
                   const PlacedClip& placed, double track_level, AutomationGain& automation) {
    const core::AudioClip& clip = *placed.clip;
    const std::uint64_t d = placed.length;
    const char* left = placed.left->samples.data();
    const std::uint16_t left_channels = placed.left->channels;
    block.resize(frames * channels);
    for (std::uint64_t i = 0; i < frames; ++i) {
        const std::uint64_t f = first + i;
        // Automation is read at the absolute track frame, so it follows the session timeline
        // whatever the clip's offset, and it multiplies with the clip gain and the track level.
        double gain = automation.at(placed.start + f) * clip.gain * track_level;
        // The fade-in ramps linearly from 0 at the clip's first frame; a zero fade_in never passes
        // this test.
        if (f < placed.fade_in) gain = gain * static_cast<double>(f) / static_cast<double>(placed.fade_in);
        // The fade-out covers the last fade_out frames and reaches 0 on the clip's last frame.
        // Example: length 100 and fade_out 4 give frame 96 a factor of 3/4 and frame 99 a factor
        // of 0; a zero fade_out never matches, since d - f is at least 1.
        if (placed.fade_out >= d - f)
            gain = gain * static_cast<double>(d - f - 1) / static_cast<double>(placed.fade_out);
        const std::uint64_t source_frame = clip.file_offset + f;
        float* out = block.data() + i * channels;
        for (std::uint16_t k = 0; k < channels; ++k) {
            double sample = 0.0;
            // Channel 1 comes from the separate right file when the clip has one. Otherwise a mono
            // source feeds every output channel, and a multichannel source gives its matching
            // channel.
            if (k == 1 && placed.right != nullptr)
                sample = read_clip_sample(*placed.right, source_frame, 0);
            else
                sample = sample_at<format>(left, source_frame * left_channels + (left_channels > 1 ? k : 0u));
            // Added to the zero the file starts with, as every later clip adds to it: -0 becomes 0.
            out[k] = 0.0f + static_cast<float>(sample * gain);
        }
    }
}

// Switches on the left source's format once per block, so the per-sample loop is compiled for that
// format.
void render_clip_block(std::vector<float>& block, std::uint64_t first, std::uint64_t frames, std::uint16_t channels,
                       const PlacedClip& placed, double track_level, AutomationGain& automation) {
    switch (sample_format(*placed.left)) {
        case SampleFormat::int16:
            return render_frames<SampleFormat::int16>(block, first, frames, channels, placed, track_level, automation);
        case SampleFormat::int24:
            return render_frames<SampleFormat::int24>(block, first, frames, channels, placed, track_level, automation);
        case SampleFormat::int32:
            return render_frames<SampleFormat::int32>(block, first, frames, channels, placed, track_level, automation);
        case SampleFormat::float32:
            return render_frames<SampleFormat::float32>(block, first, frames, channels, placed, track_level, automation);
    }
}

// The audio of one file, read once for each run of clips that play it.
class SourceSlot {
public:
    core::Result<const ClipAudio*> take(const core::AudioFileRef& file, std::uint32_t rate, std::uint16_t channels) {
        // Loads only when the path changes. Because clips are sorted by path, each file is loaded
        // once for each consecutive run of clips that use it. The old audio is released before the
        // new one loads, so two sources are never held at once.
        if (!audio_ || path_ != file.path) {
            audio_.reset();
            audio_ = TRY(load_clip_audio(file, rate, channels));
            path_ = file.path;
        }
        // Runs on every call, cached or fresh: the loaded audio must have the channel count asked
        // for and the frame count the session recorded.
        if (audio_->channels != channels || audio_->frames != file.frames)
            return std::unexpected(
                refuse_stem_write(file.path.string(), "An audio file does not match what was read from the session"));
        return &*audio_;
    }

private:
    std::filesystem::path path_;
    std::optional<ClipAudio> audio_;
};

}  // namespace

core::Result<std::uint64_t> tick_to_frame(const StemInput& input, std::uint32_t sample_rate, std::uint64_t tick) {
    const double first = starting_tempo(input);
    const std::uint32_t grid = input.session.ticks_per_quarter;
    // Without tempo points the opening tempo is constant. Example: tick 960 at 960 ticks per
    // quarter and 120 bpm is 0.5 s, which is 24000 frames at 48000 Hz.
    const double seconds = input.timing.tempo_points.empty()
                               ? static_cast<double>(tick) * 60.0 / (grid * first)
                               : core::ticks_to_seconds(input.timing.tempo_points, tick, grid, first);
    const double frames = std::round(seconds * sample_rate);
    // The comparisons are negated so that a NaN result is refused as well; frames must fit in 32
    // bits.
    if (!(frames < 4294967296.0) || !(frames >= 0.0))
        return std::unexpected(
            refuse_stem_write("audio position", "A region sits too far into the session for one audio file"));
    return static_cast<std::uint64_t>(frames);
}

core::Result<RenderedStem> render_track_stem(const StemInput& input, std::size_t track,
                                             std::span<const core::AudioClip* const> clips,
                                             const std::filesystem::path& folder, const std::string& file_name,
                                             StemCounts& counts) {
    core::MixState mix;
    // A track with no mix state gets the default one.
    if (track < input.timing.mix_states.size()) mix = input.timing.mix_states[track];

    // A muted or switched-off track counts once here, and each of its clips is also counted as a
    // muted region below.
    if ((mix.mute || mix.switched_off) && !clips.empty()) ++counts.muted_tracks;
    std::vector<const core::AudioClip*> sounding;
    for (const core::AudioClip* clip : clips) {
        if (mix.mute || mix.switched_off || clip->muted) {
            ++counts.muted;
            continue;
        }
        sounding.push_back(clip);
    }
    if (sounding.empty()) return RenderedStem{};
    // The first sounding clip fixes the track's sample rate; clips whose file or right file differ
    // are left out and counted.
    const std::uint32_t rate = sounding.front()->file->sample_rate;
    std::vector<const core::AudioClip*> selected;
    std::uint16_t channels = 1;
    for (const core::AudioClip* clip : sounding) {
        if (clip->file->sample_rate != rate || (clip->right_file && clip->right_file->sample_rate != rate)) {
            ++counts.other_rate;
            continue;
        }
        // The track is stereo if any kept clip has a right file or a file of two or more channels;
        // channels beyond two are not rendered.
        channels = std::max<std::uint16_t>(channels, clip->right_file ? 2 : std::min<std::uint16_t>(clip->file->channels, 2));
        selected.push_back(clip);
    }
    const double tolerance = TRY(frames_per_tick(input, rate));

    // Clips in the order of their paths, so the sum of overlapping clips is always taken alike.
    std::stable_sort(selected.begin(), selected.end(),
                     [](const core::AudioClip* a, const core::AudioClip* b) { return a->file->path < b->file->path; });
    std::vector<PlacedClip> placed;
    std::uint64_t frames = 0;
    for (const core::AudioClip* clip : selected) {
        placed.push_back(TRY(place(input, rate, tolerance, *clip, counts)));
        // The file reaches the furthest clip end on the timeline, using span rather than length,
        // so a shortened clip still leaves its silence.
        frames = std::max(frames, placed.back().start + placed.back().span);
    }
    // These limits are checked before the file is created, so a track that is too long is refused
    // without writing anything.
    if (frames * channels >= (std::uint64_t{1} << 30) || frames >= (std::uint64_t{1} << 32) ||
        frames * channels * 4 > 4'294'967'245u)
        return std::unexpected(refuse_stem_write("audio length", "This track is too long for one audio file"));

    StemFileWriter writer;
    // The header records the final frame count up front, since the file is created at its full
    // size.
    TRY(writer.open(folder / file_name, file_name, stem_header(channels, rate, static_cast<std::uint32_t>(frames)),
                    frames * channels));
    // Clips in path order, each added block by block: one file's audio in memory at a time, and
    // every sample summed in the same order whatever the blocks.
    AutomationGain automation(input, track, rate);
    SourceSlot left;
    SourceSlot right;
    // Four bytes per float sample, so a full block across every channel fills one durable piece.
    const std::uint64_t block_frames = core::durable_piece_size / (4u * channels);
    std::vector<float> block;
    for (PlacedClip& clip : placed) {
        const core::AudioClip& region = *clip.clip;
        // A clip with a separate right file asks for only one channel from its left file;
        // otherwise the left file is taken with all its channels.
        clip.left = TRY(left.take(*region.file, rate, region.right_file ? std::uint16_t{1} : region.file->channels));
        clip.right = nullptr;
        if (region.right_file) {
            clip.right = TRY(right.take(*region.right_file, rate, 1));
            // Both files of a pair must hold the same number of frames, since one source frame
            // index reads from both.
            if (clip.right->frames != clip.left->frames)
                return std::unexpected(refuse_stem_write(region.right_file->path.string(),
                                                         "An audio file does not match what was read from the session"));
        }
        for (std::uint64_t first = 0; first < clip.length; first += block_frames) {
            // Checked before each block, so a stop request ends the render within one block.
            TRY(core::check_cancelled());
            const std::uint64_t count = std::min(block_frames, clip.length - first);
            render_clip_block(block, first, count, channels, clip, mix.volume, automation);
            // The index is in samples rather than frames, and add sums into what is already there,
            // so overlapping clips mix.
            TRY(writer.add((clip.start + first) * channels, block));
        }
    }
    // The file and its folder are synced only once every clip has been added.
    TRY(writer.finish());
    return RenderedStem{true, rate};
}

}  // namespace porterly::pro_tools
