#include "kept_exactly.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "support/temp_dir.h"

namespace porterly::formats::testing {

using porterly::testing::read_file;

Project read_project(const core::SourceAdapter& reader, const std::filesystem::path& path) {
    Project project;
    auto session = reader.read_session(path);
    auto timing = reader.read_timing(path);
    auto lanes = reader.read_automation(path);
    EXPECT_TRUE(session && timing && lanes) << path << (session ? "" : ": " + session.error().message);
    if (session) project.session = std::move(*session);
    if (timing) project.timing = std::move(*timing);
    if (lanes) project.lanes = std::move(*lanes);
    return project;
}

std::set<core::Element> expect_kept_exactly(const std::vector<core::Entry>& ledger, const Project& source,
                                            const Project& copy) {
    std::set<core::Element> checked;
    for (const core::Entry& entry : ledger) {
        SCOPED_TRACE(std::string(core::element_text(entry.element)) + ": " + entry.plain);
        if (entry.fate != core::Fate::transferred) continue;
        checked.insert(entry.element);
        const auto& from = source.session;
        const auto& back = copy.session;
        switch (entry.element) {
            case core::Element::tracks:
                EXPECT_EQ(back.tracks.size(), from.tracks.size());
                for (std::size_t i = 0; i < std::min(from.tracks.size(), back.tracks.size()); ++i) {
                    EXPECT_EQ(back.tracks[i].name, from.tracks[i].name);
                }
                break;
            case core::Element::midi_notes:
                EXPECT_EQ(back.tracks.size(), from.tracks.size());
                for (std::size_t i = 0; i < std::min(from.tracks.size(), back.tracks.size()); ++i) {
                    EXPECT_EQ(back.tracks[i].notes, from.tracks[i].notes);
                }
                break;
            case core::Element::audio_regions:
                // Track, place, length, start point inside the file, mute and gain; the file's bytes.
                EXPECT_EQ(back.audio_clips.size(), from.audio_clips.size());
                for (std::size_t i = 0; i < std::min(from.audio_clips.size(), back.audio_clips.size()); ++i) {
                    const core::AudioClip& a = from.audio_clips[i];
                    const core::AudioClip& b = back.audio_clips[i];
                    EXPECT_EQ(std::tie(b.track, b.position, b.length, b.file_offset, b.muted, b.gain, b.file.sha256),
                              std::tie(a.track, a.position, a.length, a.file_offset, a.muted, a.gain, a.file.sha256));
                    EXPECT_EQ(read_file(b.file.path), read_file(a.file.path));
                }
                break;
            case core::Element::tempo_map:
                EXPECT_EQ(back.tempo, from.tempo);
                EXPECT_EQ(copy.timing.tempo_points, source.timing.tempo_points);
                break;
            case core::Element::meter_map:
                EXPECT_EQ(copy.timing.time_signatures, source.timing.time_signatures);
                break;
            case core::Element::markers:
                EXPECT_EQ(copy.timing.markers, source.timing.markers);
                break;
            case core::Element::volume:
            case core::Element::pan:
            case core::Element::track_states:
                EXPECT_EQ(copy.timing.mix_states, source.timing.mix_states);
                break;
            case core::Element::automation:
                EXPECT_EQ(copy.lanes, source.lanes);
                break;
            case core::Element::fades:
                EXPECT_EQ(back.audio_clips.size(), from.audio_clips.size());
                for (std::size_t i = 0; i < std::min(from.audio_clips.size(), back.audio_clips.size()); ++i) {
                    EXPECT_EQ(back.audio_clips[i].fade_in, from.audio_clips[i].fade_in);
                    EXPECT_EQ(back.audio_clips[i].fade_out, from.audio_clips[i].fade_out);
                }
                break;
            default:
                ADD_FAILURE() << "the test has no comparison for this element";
        }
    }
    return checked;
}

}  // namespace porterly::formats::testing
