/*
 * Compares a source project with its converted copy as read back, element by element as the
 * conversion ledger lists them. read_project gathers a reader's session, timing and automation
 * into one Project, and a failed read counts as a non-fatal test failure. expect_kept_exactly
 * walks the ledger, skips every entry whose fate is not transferred, and runs one comparison for
 * each remaining element. The helpers above it even out what a copy may leave implicit, such as
 * note-less tracks, a missing meter or absent mix states, so that equal content compares equal.
 */
#include "kept_exactly.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "support/temp_dir.h"

namespace porterly::formats::testing {

using porterly::testing::read_file;

// Tracks without notes are dropped instead of kept as empty lists. A source whose tracks hold
// three notes and none, and a copy holding only the first track, both yield one list of three
// notes.
std::vector<std::vector<core::NoteItem>> notes_of_tracks_with_notes(const core::SessionModel& session) {
    std::vector<std::vector<core::NoteItem>> notes;
    for (const core::SessionTrack& track : session.tracks)
        if (!track.notes.empty()) notes.push_back(track.notes);
    return notes;
}

std::vector<core::MeterPoint> meter_or_four_four(const core::TimingSet& timing) {
    // After this step an empty list and an explicit single 4/4 at position 0 compare equal.
    if (timing.time_signatures.empty()) return {core::MeterPoint{0, 4, 4}};
    return timing.time_signatures;
}

// None stands for every track plain, as a reader gives a project whose tracks are all plain; only
// what `part` keeps of each state is compared (volume, pan, or the switches).
template <typename Part>
auto mix_or_plain(const Project& project, Part part) {
    std::vector<core::MixState> states = project.timing.mix_states;
    // With no states, each session track gets one default-constructed state, so a copy whose
    // writer left states out still lines up index by index with the source.
    if (states.empty()) states.resize(project.session.tracks.size());
    // decltype does not evaluate states.front(), so this line is well-formed even when there are
    // no tracks and states stays empty.
    std::vector<decltype(part(states.front()))> parts;
    for (const core::MixState& state : states) parts.push_back(part(state));
    return parts;
}

// Track by track; a copy that left tracks out (the report says so under tracks) is matched by name.
template <typename Part>
void expect_same_mix(const Project& source, const Project& copy, Part part) {
    const auto from = mix_or_plain(source, part);
    const auto back = mix_or_plain(copy, part);
    // With the same track count, the states are compared as whole lists, position by position.
    if (source.session.tracks.size() == copy.session.tracks.size()) {
        EXPECT_EQ(back, from);
        return;
    }
    // When the track counts differ, each copy track is looked up by name in the source. The bound
    // on back.size() keeps i inside the copy's states when there are fewer of them than tracks.
    for (std::size_t i = 0; i < copy.session.tracks.size() && i < back.size(); ++i) {
        const auto& tracks = source.session.tracks;
        auto same_name = [&](const core::SessionTrack& t) { return t.name == copy.session.tracks[i].name; };
        // A name the source lacks gives the source's track count. When the source has one state
        // per track, that equals from.size(), so the assertion below ends only this helper and
        // reports the name; later ledger entries still run.
        const auto found = static_cast<std::size_t>(std::ranges::find_if(tracks, same_name) - tracks.begin());
        ASSERT_LT(found, from.size()) << copy.session.tracks[i].name;
        EXPECT_EQ(back[i], from[found]) << copy.session.tracks[i].name;
    }
}

Project read_project(const core::SourceAdapter& reader, const std::filesystem::path& path) {
    Project project;
    auto session = reader.read_session(path);
    auto timing = reader.read_timing(path);
    auto lanes = reader.read_automation(path);
    // All three reads are attempted before any check, so one failing still leaves the others'
    // results in the project. Only the session's error message is printed.
    EXPECT_TRUE(session && timing && lanes) << path << (session ? "" : ": " + session.error().message);
    // A part whose read failed stays default-constructed, so later comparisons run against empty
    // data instead of stopping.
    if (session) project.session = std::move(*session);
    if (timing) project.timing = std::move(*timing);
    if (lanes) project.lanes = std::move(*lanes);
    return project;
}

std::set<core::Element> expect_kept_exactly(const std::vector<core::Entry>& ledger, const Project& source,
                                            const Project& copy) {
    std::set<core::Element> checked;
    for (const core::Entry& entry : ledger) {
        // Every failure inside this iteration is labelled with the element and the ledger's plain
        // sentence.
        SCOPED_TRACE(std::string(core::element_text(entry.element)) + ": " + entry.plain);
        if (entry.fate != core::Fate::transferred) continue;
        // The element is inserted before the switch, so one that reaches default is still returned
        // as checked, alongside its failure.
        checked.insert(entry.element);
        const auto& from = source.session;
        const auto& back = copy.session;
        switch (entry.element) {
            case core::Element::tracks:
                // Counts are compared first, then names over the shorter list, so a count mismatch
                // still reports which names differ.
                EXPECT_EQ(back.tracks.size(), from.tracks.size());
                for (std::size_t i = 0; i < std::min(from.tracks.size(), back.tracks.size()); ++i) {
                    EXPECT_EQ(back.tracks[i].name, from.tracks[i].name);
                }
                break;
            case core::Element::midi_notes:
                EXPECT_EQ(notes_of_tracks_with_notes(back), notes_of_tracks_with_notes(from));
                break;
            case core::Element::audio_regions:
                // Track, place, length, start point inside the file, mute and gain; the file's bytes.
                EXPECT_EQ(back.audio_clips.size(), from.audio_clips.size());
                for (std::size_t i = 0; i < std::min(from.audio_clips.size(), back.audio_clips.size()); ++i) {
                    const core::AudioClip& a = from.audio_clips[i];
                    const core::AudioClip& b = back.audio_clips[i];
                    // Clips are matched by index. The stored hash and, on the next line, the bytes
                    // on disk must both agree.
                    EXPECT_EQ(std::tie(b.track, b.position, b.length, b.file_offset, b.muted, b.gain, b.file->sha256),
                              std::tie(a.track, a.position, a.length, a.file_offset, a.muted, a.gain, a.file->sha256));
                    EXPECT_EQ(read_file(b.file->path), read_file(a.file->path));
                }
                break;
            case core::Element::tempo_map:
                // Both the session's tempo value and the full list of tempo points must match.
                EXPECT_EQ(back.tempo, from.tempo);
                EXPECT_EQ(copy.timing.tempo_points, source.timing.tempo_points);
                break;
            case core::Element::meter_map:
                EXPECT_EQ(meter_or_four_four(copy.timing), meter_or_four_four(source.timing));
                break;
            case core::Element::markers:
                EXPECT_EQ(copy.timing.markers, source.timing.markers);
                break;
            case core::Element::volume:
                expect_same_mix(source, copy, [](const core::MixState& m) { return m.volume; });
                break;
            case core::Element::pan:
                expect_same_mix(source, copy, [](const core::MixState& m) { return m.pan; });
                break;
            case core::Element::track_states:
                expect_same_mix(source, copy,
                                [](const core::MixState& m) { return std::tuple(m.mute, m.solo, m.switched_off); });
                break;
            case core::Element::automation:
                // Automation lanes are compared whole, order included.
                EXPECT_EQ(copy.lanes, source.lanes);
                break;
            case core::Element::fades:
                // Fades rely on clip order: index i of the copy is compared with clip i of the
                // source.
                EXPECT_EQ(back.audio_clips.size(), from.audio_clips.size());
                for (std::size_t i = 0; i < std::min(from.audio_clips.size(), back.audio_clips.size()); ++i) {
                    EXPECT_EQ(back.audio_clips[i].fade_in, from.audio_clips[i].fade_in);
                    EXPECT_EQ(back.audio_clips[i].fade_out, from.audio_clips[i].fade_out);
                }
                break;
            default:
                // ADD_FAILURE does not stop the loop, so the remaining entries are still compared.
                ADD_FAILURE() << "the test has no comparison for this element";
        }
    }
    // Only elements with fate transferred are in the set. Callers check that the ones they expect
    // are present.
    return checked;
}

}  // namespace porterly::formats::testing
