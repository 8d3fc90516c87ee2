// Every built reader against every built writer: a small project (notes on two tracks, a tempo
// change, an audio clip where the source holds one) goes through the registry and the whole
// pipeline; the published copy, read back with our own reader of its format, must hold what the
// report calls kept exactly, and whatever differs must be in the report as changed or left out.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <set>
#include <string>
#include <tuple>

#include "core/adapters/adapter_registry.h"
#include "core/pipeline/route_pipeline.h"
#include "core/report/lineage.h"
#include "formats/registry.h"
#include "conversion_projects.h"
#include "kept_exactly.h"
#include "support/temp_dir.h"

namespace porterly::formats {
namespace {

namespace fs = std::filesystem;
using formats::testing::Project;
using formats::testing::read_project;
using porterly::testing::TempDir;
using testing::SourceProject;

const std::string_view destinations[] = {"logic", "pro_tools", "live", "reaper"};

// Both projects on one grid, so positions written on another grid compare as the same times.
void on_one_grid(Project& a, Project& b) {
    const std::uint64_t grid = std::lcm<std::uint64_t>(a.session.ticks_per_quarter, b.session.ticks_per_quarter);
    for (Project* project : {&a, &b}) {
        const std::uint64_t factor = grid / project->session.ticks_per_quarter;
        if (factor == 1) continue;
        EXPECT_TRUE(project->lanes.empty()) << "automation on another grid is not compared";
        project->session.ticks_per_quarter = static_cast<std::uint32_t>(grid);
        for (core::SessionTrack& track : project->session.tracks)
            for (core::NoteItem& note : track.notes) {
                note.start *= factor;
                note.length *= factor;
            }
        for (core::AudioClip& clip : project->session.audio_clips) {
            clip.position *= factor;
            clip.length *= factor;
            clip.fade_in *= factor;
            clip.fade_out *= factor;
        }
        for (core::TempoPoint& point : project->timing.tempo_points) point.position *= factor;
        for (core::MeterPoint& point : project->timing.time_signatures) point.position *= factor;
        for (core::Marker& marker : project->timing.markers) marker.position *= factor;
    }
}

bool reported_as_changed(const std::vector<core::Entry>& ledger, core::Element element) {
    for (const core::Entry& entry : ledger)
        if (entry.element == element && (entry.fate == core::Fate::approximated || entry.fate == core::Fate::lost))
            return true;
    return false;
}

std::vector<std::string> track_names(const core::SessionModel& session) {
    std::vector<std::string> names;
    for (const core::SessionTrack& track : session.tracks) names.push_back(track.name);
    return names;
}

// Placement and bytes of each clip, as the comparisons of the report read them.
auto clip_places(const core::SessionModel& session) {
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, bool, std::string>> places;
    for (const core::AudioClip& clip : session.audio_clips)
        places.emplace_back(clip.track, clip.position, clip.length, clip.file_offset, clip.muted, clip.file->sha256);
    return places;
}

// Whether each track of both projects, found by name, is muted in the copy as in the source.
bool same_mutes(const Project& source, const Project& copy) {
    auto muted = [](const Project& project, std::size_t i) {
        return i < project.timing.mix_states.size() && project.timing.mix_states[i].mute;
    };
    for (std::size_t i = 0; i < copy.session.tracks.size(); ++i)
        for (std::size_t j = 0; j < source.session.tracks.size(); ++j)
            if (copy.session.tracks[i].name == source.session.tracks[j].name && muted(copy, i) != muted(source, j))
                return false;
    return true;
}

class ConversionMatrix : public ::testing::TestWithParam<std::tuple<std::size_t, std::string_view>> {};

TEST_P(ConversionMatrix, KeptExactlyIsInTheCopyAndEveryChangeIsReported) {
    const auto& [source_index, destination] = GetParam();
    const SourceProject& from = testing::source_projects()[source_index];
    TempDir dir;
    const fs::path source_path = from.write(dir / "source");
    const core::AdapterRegistry registry = build_adapter_registry();
    const core::SourceAdapter* reader = core::find_source_adapter(registry, from.format);
    const core::SourceAdapter* back_reader = core::find_source_adapter(registry, destination);
    ASSERT_TRUE(reader && back_reader && core::find_destination_adapter(registry, destination));

    Project source = read_project(*reader, source_path);
    std::vector<std::string> names = track_names(source.session);
    std::ranges::sort(names);
    ASSERT_EQ(names, (std::vector<std::string>{"Bass", "Drums", "Keys"}));
    ASSERT_EQ(source.session.audio_clips.size(), 1u);
    ASSERT_EQ(source.timing.tempo_points.size(), from.tempo_points);
    // Every reader gives the Bass track's mute; one it drops would pass unseen below.
    const std::vector<std::string> in_order = track_names(source.session);
    const auto bass = static_cast<std::size_t>(std::ranges::find(in_order, "Bass") - in_order.begin());
    ASSERT_LT(bass, source.timing.mix_states.size());
    EXPECT_TRUE(source.timing.mix_states[bass].mute);
    core::SourceExtras extras;
    extras.lanes = source.lanes;
    extras.automation_left_out = reader->automation_left_out(source_path, {});
    extras.sloped_segments = reader->sloped_segment_count(source_path, {});
    extras.plugins = reader->read_plugins(source_path, {}).value();

    const fs::path output = dir / "published/Song copy";
    fs::create_directories(output.parent_path());
    auto converted = core::convert_session(registry, source.session, source.timing, extras,
                                           core::start_lineage(std::string(from.format), std::nullopt),
                                           destination, "full", output);
    ASSERT_TRUE(converted) << converted.error().item << ": " << converted.error().message;
    Project copy = read_project(*back_reader, converted->project_path);
    on_one_grid(source, copy);

    const std::set<core::Element> checked = testing::expect_kept_exactly(converted->ledger, source, copy);
    EXPECT_FALSE(checked.empty()) << "the report calls nothing kept exactly";
    // What the copy does not hold as the source did must be reported as changed or left out.
    auto expect_reported = [&](bool differs, core::Element element) {
        EXPECT_TRUE(!differs || reported_as_changed(converted->ledger, element)) << core::element_text(element);
    };
    expect_reported(track_names(copy.session) != track_names(source.session), core::Element::tracks);
    expect_reported(testing::notes_of_tracks_with_notes(copy.session) != testing::notes_of_tracks_with_notes(source.session),
                    core::Element::midi_notes);
    expect_reported(clip_places(copy.session) != clip_places(source.session), core::Element::audio_regions);
    expect_reported(copy.timing.tempo_points != source.timing.tempo_points || copy.session.tempo != source.session.tempo,
                    core::Element::tempo_map);
    expect_reported(testing::meter_or_four_four(copy.timing) != testing::meter_or_four_four(source.timing),
                    core::Element::meter_map);
    expect_reported(!same_mutes(source, copy), core::Element::track_states);
}

INSTANTIATE_TEST_SUITE_P(EverySourceToEveryDestination, ConversionMatrix,
                         ::testing::Combine(::testing::Range<std::size_t>(0, testing::source_projects().size()),
                                            ::testing::ValuesIn(destinations)),
                         [](const auto& pair) {
                             return std::string(testing::source_projects()[std::get<0>(pair.param)].format) + "_to_" +
                                    std::string(std::get<1>(pair.param));
                         });

}  // namespace
}  // namespace porterly::formats
