/*
 * Checks a saved ProjectData against an earlier track review, then reads its audio arrangement
 * with the reviewed tempo and sample rate. review_logic_audio_timing confirms the document hash
 * still equals intake.revision and, for layout versions 2505 and 2514, lists the tracks whose
 * channel has bit 0x04 of byte 84 clear; those tracks' timing anchors are then ignored. The two
 * readers differ only in tempo: one refuses a changing or fractional tempo, the other rounds and
 * clamps it. Both pass one more than the track count as the expected arrangement row count.
 */
#include <algorithm>
#include <cmath>

#include "core/bytes/sha256.h"
#include "logic/audio/native_audio.h"
#include "logic/intake/intake_refusals.h"

namespace porterly::logic {

namespace {
core::Status require_reader_rate(const LogicIntake& intake) {
    // The arrangement reader takes a 32-bit rate, so larger rates are refused before the narrowing
    // casts below.
    if (intake.sample_rate > UINT32_MAX)
        return std::unexpected(refuse_intake("sample rate", "The saved source clock exceeds the audio reader range"));
    return core::ok();
}
}  // namespace

core::Result<const ProjectDataChunk*> find_track_channel(std::span<const ProjectDataChunk> chunks,
                                                         const LogicTrack& track) {
    for (const ProjectDataChunk& chunk : chunks)
        if (chunk.body_offset == track.channel_offset && chunk.has_tag("AuCO")) return &chunk;
    return std::unexpected(
        refuse_native_audio(track.name, "The reviewed channel no longer exists in this saved revision"));
}

core::Result<TrackNumbers> review_logic_audio_timing(Bytes project_data, const LogicIntake& intake) {
    // Any byte changed since review breaks the hash match and is refused.
    if (core::sha256_hex(as_text(project_data)) != intake.revision)
        return std::unexpected(refuse_intake(
            "audio timing review", "The project changed after track review; review the saved source again before converting"));
    TrackNumbers skipped;
    // Other layouts skip no tracks, so every anchor of theirs is examined.
    if (intake.layout_version != 2505 && intake.layout_version != 2514) return skipped;
    std::vector<ProjectDataChunk> chunks = TRY(parse_project_data(project_data));
    for (const LogicTrack& track : intake.tracks) {
        const ProjectDataChunk* channel = TRY(find_track_channel(chunks, track));
        // A body of 84 bytes or fewer leaves the track unskipped.
        if (channel->body.size() > 84 && (channel->body[84] & 0x04) == 0) skipped.insert(track.number);
    }
    return skipped;
}

core::Result<std::uint16_t> require_whole_tempo(std::size_t tempo_changes, double tempo) {
    // Two or more tempo changes are refused; zero or one pass.
    if (tempo_changes >= 2)
        return std::unexpected(core::refuse("review Logic tempo", "tempo",
                                            "This project's tempo changes during the song, which this conversion "
                                            "cannot carry yet. Your project was not changed",
                                            "To convert it now, save a copy with one steady tempo. Then convert the copy"));
    // Refuses NaN, infinity, fractions and tempos outside 20..400; 92.5 fails the truncation test.
    if (!std::isfinite(tempo) || tempo != std::trunc(tempo) || tempo < 20 || tempo > 400)
        return std::unexpected(refuse_intake("tempo", "Your tempo has decimals, like 92.5, and Porterly needs a whole "
                                                      "number. Your project is not changed. Save a copy at a "
                                                      "whole-number tempo, then convert the copy"));
    return static_cast<std::uint16_t>(tempo);
}

core::Result<NativeAudio> read_reviewed_logic_audio(Bytes project_data, const LogicIntake& intake,
                                                    bool unstretched_flex) {
    TrackNumbers skipped = TRY(review_logic_audio_timing(project_data, intake));
    std::uint16_t tempo = TRY(require_whole_tempo(intake.tempo_changes.size(), intake.tempo));
    TRY(require_reader_rate(intake));
    return read_logic_audio_arrangement(project_data, tempo, static_cast<std::uint32_t>(intake.sample_rate), skipped,
                                        intake.tracks.size() + 1, unstretched_flex);
}

core::Result<NativeAudio> read_logic_audio_rounded_tempo(Bytes project_data, const LogicIntake& intake,
                                                         bool unstretched_flex) {
    TrackNumbers skipped = TRY(review_logic_audio_timing(project_data, intake));
    // std::round takes halves away from zero, then the result is clamped: 92.5 becomes 93 and 500
    // becomes 400, a non-finite tempo falls back to 120, and tempo changes are not checked on this
    // path.
    double rounded = std::isfinite(intake.tempo) ? std::clamp(std::round(intake.tempo), 20.0, 400.0) : 120.0;
    TRY(require_reader_rate(intake));
    return read_logic_audio_arrangement(project_data, static_cast<std::uint16_t>(rounded),
                                        static_cast<std::uint32_t>(intake.sample_rate), skipped,
                                        intake.tracks.size() + 1, unstretched_flex);
}

}  // namespace porterly::logic
