// A Pro Tools session with audio (a crossfaded comp, split stereo from two mono files, an
// interleaved stereo file) and a MIDI track goes through the registered Pro Tools reader and the
// REAPER writer as a whole conversion; the REAPER copy, read back, must hold everything the
// report says was kept exactly.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <tuple>

#include "core/adapters/adapter_registry.h"
#include "core/pipeline/route_pipeline.h"
#include "core/report/lineage.h"
#include "formats/registry.h"
#include "kept_exactly.h"
#include "pro_tools/midi_session.h"
#include "support/wav_fixture.h"
#include "support/temp_dir.h"

namespace porterly::formats {
namespace {

namespace fs = std::filesystem;
using namespace pro_tools::testing;
using formats::testing::Project;
using formats::testing::read_project;
using porterly::testing::read_file;
using porterly::testing::TempDir;
using porterly::testing::write_file;

SessionBuilder song() {
    CompSessionSpec spec;
    spec.files = {"Vox.wav", "Gtr L.wav", "Gtr R.wav", "Pad.wav"};
    spec.takes = {
        {"Vox 1", {{"Vox.1", {SpecClip{"a", 0, 0, 24000}, SpecFade{24000, 240, 480, 1}, SpecClip{"b", 24000, 30000, 24000}}}}},
        {"Gtr 1", {{"Gtr.L", {SpecClip{"g", 48000, 0, 24000, 1}}}, {"Gtr.R", {SpecClip{"g", 48000, 0, 24000, 2}}}}},
        {"Pad 1", {{"Pad.L", {SpecClip{"p", 0, 0, 48000, 3, 0}}}, {"Pad.R", {SpecClip{"p", 0, 0, 48000, 3, 1}}}}},
    };
    spec.tracks = {{"Vox", 1, {0}}, {"Gtr", 2, {1}, std::nullopt, 0x261c, 0, 1}, {"Pad", 3, {2}}, {"Keys", 4, {}, std::nullopt, 0x261e}};
    SessionBuilder session = comp_session(spec);
    MidiSpec midi;
    midi.tables = {{SpecNote{0, 480, 60, 100}, SpecNote{480, 960, 67, 80}}};
    midi.regions = {{"Riff", 1920, 0}};
    midi.playlists = {{"Keys", {{0, 960}}}};
    add_midi_blocks(session, midi);
    return session;
}

TEST(ProToolsConversion, WhatTheReportSaysWasKeptExactlyComesBackInReaper) {
    TempDir dir;
    const fs::path source_path = dir / "Song/Song.ptx";
    write_file(source_path, std::string(pro_tools::char_view(song().stored())));
    write_file(dir / "Song/Audio Files/Vox.wav", reaper::testing::wav_file(48000, 1, 96000));
    write_file(dir / "Song/Audio Files/Gtr L.wav", reaper::testing::wav_file(48000, 1, 96000));
    write_file(dir / "Song/Audio Files/Gtr R.wav", reaper::testing::wav_file(48000, 1, 96000));
    write_file(dir / "Song/Audio Files/Pad.wav", reaper::testing::wav_file(48000, 2, 48000));

    const core::AdapterRegistry registry = build_adapter_registry();
    const core::SourceAdapter* reader = core::find_source_adapter(registry, "pro_tools");
    ASSERT_NE(reader, nullptr);
    Project source = read_project(*reader, source_path);
    ASSERT_EQ(source.session.tracks.size(), 4u);
    ASSERT_EQ(source.session.audio_clips.size(), 4u);
    ASSERT_TRUE(source.session.audio_clips[2].right_file);
    core::SourceExtras extras;
    extras.plugins = reader->read_plugins(source_path, {}).value();

    const fs::path output = dir / "published/Song copy";
    fs::create_directories(output.parent_path());
    auto converted = core::convert_session(registry, source.session, source.timing, extras,
                                           core::start_lineage("pro_tools", std::nullopt), "reaper", "full", output);
    ASSERT_TRUE(converted) << converted.error().item << ": " << converted.error().message;
    const core::SourceAdapter& reaper_reader = *core::find_source_adapter(registry, "reaper");
    Project copy = read_project(reaper_reader, converted->project_path);

    const std::set<core::Element> checked = testing::expect_kept_exactly(converted->ledger, source, copy);
    for (core::Element element :
         {core::Element::tracks, core::Element::midi_notes, core::Element::tempo_map, core::Element::track_states}) {
        EXPECT_TRUE(checked.contains(element)) << core::element_text(element);
    }
    // REAPER holds no separate right-side file, so the audio is reported as kept approximately;
    // what its sentence still promises (track, place, length, start point) must hold too.
    ASSERT_EQ(copy.session.audio_clips.size(), source.session.audio_clips.size());
    for (std::size_t i = 0; i < source.session.audio_clips.size(); ++i) {
        const core::AudioClip& a = source.session.audio_clips[i];
        const core::AudioClip& b = copy.session.audio_clips[i];
        EXPECT_EQ(std::tie(b.track, b.position, b.length, b.file_offset, b.file->sha256),
                  std::tie(a.track, a.position, a.length, a.file_offset, a.file->sha256))
            << i;
    }
}

}  // namespace
}  // namespace porterly::formats
