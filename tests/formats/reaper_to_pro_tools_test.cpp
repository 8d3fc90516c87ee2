// A REAPER project with audio (fades, clip gain, a volume lane, a muted clip, a tempo change)
// and MIDI goes through the whole conversion into Pro Tools. The rendered audio file must equal,
// sample for sample, a mix the test computes itself from the project as read; the notes session
// must open again with our own reader.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <tuple>

#include "core/adapters/adapter_registry.h"
#include "core/pipeline/route_pipeline.h"
#include "core/report/lineage.h"
#include "core/time/exact_time.h"
#include "core/time/tempo_walk.h"
#include "formats/registry.h"
#include "pro_tools/document/document_fields.h"
#include "pro_tools/midi/midi_reader.h"
#include "support/wav_fixture.h"
#include "support/temp_dir.h"

namespace porterly::formats {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// 120 bpm until 2 s (tick 3840), then 90 bpm. The drum regions: a kick at 1 s with fades, a
// start offset and clip gain, longer than its file; a muted snare; a kick at 3 s, after the tempo
// change, with a fade-out. The volume lane changes at 1.5 s and at 3.5 s.
constexpr std::string_view source_project = R"rpp(<REAPER_PROJECT 0.1 "7.80/linux-x86_64" 1700000000
  TEMPO 120 4 4
  SAMPLERATE 48000 0 0
  <TEMPOENVEX
    ACT 1 -1
    PT 0 120 1
    PT 2 90 1
  >
  <TRACK {B0000000-0000-4000-8000-000000000001}
    NAME "Piano"
    <ITEM
      POSITION 0
      LENGTH 4
      <SOURCE MIDI
        HASDATA 1 960 QN
        E 0 90 3c 64
        E 480 90 40 50
        E 480 80 3c 00
        E 0 80 40 00
      >
    >
  >
  <TRACK {B0000000-0000-4000-8000-000000000002}
    NAME "Drums"
    <VOLENV2
      ACT 1 -1
      PT 0 1 1
      PT 1.5 0.5 1
      PT 3.5 0.25 1
    >
    <ITEM
      POSITION 1
      LENGTH 0.5
      SOFFS 0.025
      FADEIN 1 0.0125 0 1 0 0 0
      FADEOUT 1 0.025 0 1 0 0 0
      VOLPAN 0.8 0 1 -1
      <SOURCE WAVE
        FILE "audio/kick.wav"
      >
    >
    <ITEM
      POSITION 2.5
      LENGTH 0.25
      MUTE 1 0
      <SOURCE WAVE
        FILE "audio/snare.wav"
      >
    >
    <ITEM
      POSITION 3
      LENGTH 0.2
      FADEOUT 1 0.05 0 1 0 0 0
      <SOURCE WAVE
        FILE "audio/kick.wav"
      >
    >
  >
>
)rpp";

struct Project {
    core::SessionModel session;
    core::TimingSet timing;
    std::vector<core::AutomationLane> lanes;
};

// The stem as the Pro Tools destination must render it: every frame of the track, each clip's
// sample times its automation, gain and fades, rounded to 32-bit float and summed.
std::vector<float> reference_mix(const Project& project, std::size_t track, std::uint64_t frames) {
    const core::SessionModel& session = project.session;
    const auto& points = project.timing.tempo_points;
    const double first_bpm = !points.empty() && points[0].position == 0 ? points[0].bpm : session.tempo;
    const std::uint32_t grid = session.ticks_per_quarter;
    const double rate = 48000.0;
    auto frame_at = [&](std::uint64_t tick) {
        return static_cast<std::uint64_t>(std::round(core::ticks_to_seconds(points, tick, grid, first_bpm) * rate));
    };
    const core::AutomationLane* volume = nullptr;
    for (const core::AutomationLane& lane : project.lanes)
        if (lane.track == track && std::holds_alternative<core::VolumeTarget>(lane.target) && volume == nullptr)
            volume = &lane;
    auto level = [&](std::uint64_t x) {
        if (volume == nullptr) return 1.0;
        const std::uint64_t tick = core::seconds_to_ticks(points, grid, static_cast<double>(x) / rate, first_bpm);
        return core::automation_value_at(volume->points, {tick, 0}).value_or(1.0);
    };
    auto automation = [&](std::uint64_t p) {
        const std::uint64_t b = p & ~std::uint64_t{255};
        return level(b) + static_cast<double>(p - b) / 256.0 * (level(b + 256) - level(b));
    };

    std::vector<float> mix(frames, 0.0f);
    for (const core::AudioClip& clip : session.audio_clips) {
        if (clip.track != track || clip.muted) continue;
        const std::string bytes = read_file(clip.file->path);
        const std::size_t data = bytes.find("data") + 8;
        const std::uint64_t start = frame_at(clip.position);
        const std::uint64_t span = frame_at(clip.position + clip.length) - start;
        const std::uint64_t d = std::min(span, clip.file->frames - clip.file_offset);
        std::uint64_t fi = std::min(frame_at(clip.fade_in), d);
        std::uint64_t fo = std::min(frame_at(clip.fade_out), d);
        EXPECT_LE(fi + fo, d);
        for (std::uint64_t f = 0; f < d; ++f) {
            double g = automation(start + f) * clip.gain * 1.0;
            if (f < fi) g = g * static_cast<double>(f) / static_cast<double>(fi);
            if (fo >= d - f) g = g * static_cast<double>(d - f - 1) / static_cast<double>(fo);
            std::int16_t raw = 0;
            std::memcpy(&raw, bytes.data() + data + 2 * (clip.file_offset + f), 2);
            mix[start + f] += static_cast<float>(raw / 32768.0 * g);
        }
    }
    return mix;
}

TEST(ReaperToProTools, RenderedAudioMatchesTheReferenceMixAndTheSessionReopens) {
    TempDir dir;
    const std::string kick = reaper::testing::wav_file(48'000, 1, 8'000);
    write_file(dir / "source/audio/kick.wav", kick);
    write_file(dir / "source/audio/snare.wav", reaper::testing::wav_file(48'000, 1, 12'000));
    write_file(dir / "source/song.rpp", source_project);
    const core::AdapterRegistry registry = build_adapter_registry();
    const core::SourceAdapter& reader = *core::find_source_adapter(registry, "reaper");
    ASSERT_NE(core::find_destination_adapter(registry, "pro_tools"), nullptr);

    const fs::path source_path = dir / "source/song.rpp";
    Project source{reader.read_session(source_path).value(), reader.read_timing(source_path).value(),
                   reader.read_automation(source_path).value()};
    ASSERT_EQ(source.session.audio_clips.size(), 3u);
    ASSERT_EQ(source.lanes.size(), 1u);
    ASSERT_EQ(source.timing.tempo_points.size(), 2u);
    core::SourceExtras extras;
    extras.lanes = source.lanes;
    extras.plugins = reader.read_plugins(source_path, {}).value();

    const fs::path output = dir / "published/Song for Pro Tools";
    fs::create_directories(output.parent_path());
    auto converted = core::convert_session(registry, source.session, source.timing, extras,
                                           core::start_lineage("reaper", std::nullopt), "pro_tools", "full", output);
    ASSERT_TRUE(converted) << converted.error().item << ": " << converted.error().message;
    EXPECT_EQ(converted->project_path, output / "session.ptx");

    // Drums: the last kick ends at 3.2 s = frame 153,600, the longest placement.
    const std::string stem = read_file(output / "Audio to import/02 Drums.wav");
    ASSERT_GT(stem.size(), 58u);
    std::vector<float> rendered((stem.size() - 58) / 4);
    std::memcpy(rendered.data(), stem.data() + 58, rendered.size() * 4);
    const std::vector<float> expected = reference_mix(source, 1, rendered.size());
    ASSERT_EQ(rendered.size(), 153'600u);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < rendered.size(); ++i)
        if (std::bit_cast<std::uint32_t>(rendered[i]) != std::bit_cast<std::uint32_t>(expected[i]) && differing++ < 5)
            ADD_FAILURE() << "frame " << i << ": " << rendered[i] << " instead of " << expected[i];
    EXPECT_EQ(differing, 0u);
    EXPECT_NE(expected[48'000 + 600], 0.0f);  // the reference holds sound where the kick plays
    EXPECT_FALSE(fs::exists(output / "Audio to import/01 Piano.wav"));

    const std::string session_bytes = read_file(output / "session.ptx");
    auto document = pro_tools::open_session_document(pro_tools::byte_view(session_bytes));
    ASSERT_TRUE(document) << document.error().message;
    auto midi = pro_tools::read_pro_tools_midi_only(pro_tools::byte_view(session_bytes));
    ASSERT_TRUE(midi) << midi.error().item << ": " << midi.error().message;
    EXPECT_EQ(midi->tempo, 120.0);
    // Only the track with notes is in the notes session, its notes on the native grid.
    ASSERT_EQ(midi->tracks.size(), 1u);
    EXPECT_EQ(midi->tracks[0].name, "Piano");
    const std::uint64_t scale = midi->ticks_per_quarter / source.session.ticks_per_quarter;
    const auto& notes = source.session.tracks[0].notes;
    ASSERT_EQ(midi->tracks[0].notes.size(), notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const pro_tools::MidiNote& back = midi->tracks[0].notes[i];
        EXPECT_EQ(std::make_tuple(back.position, back.duration, back.pitch, back.velocity),
                  std::make_tuple(notes[i].start * scale, notes[i].length * scale, notes[i].key, notes[i].velocity))
            << i;
    }

    // The registry's own Pro Tools reader takes the written session as a source again.
    const core::SourceAdapter* pro_tools_reader = core::find_source_adapter(registry, "pro_tools");
    ASSERT_NE(pro_tools_reader, nullptr);
    auto reread = pro_tools_reader->read_session(output / "session.ptx");
    ASSERT_TRUE(reread) << reread.error().item << ": " << reread.error().message;
    ASSERT_EQ(reread->tracks.size(), 1u);
    EXPECT_EQ(reread->tracks[0].name, "Piano");
    EXPECT_EQ(reread->tempo, 120.0);
    const std::uint64_t back_scale = reread->ticks_per_quarter / source.session.ticks_per_quarter;
    ASSERT_EQ(reread->tracks[0].notes.size(), notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        core::NoteItem scaled = notes[i];
        scaled.start *= back_scale;
        scaled.length *= back_scale;
        EXPECT_EQ(reread->tracks[0].notes[i], scaled) << i;
    }

    bool tempo_note = false;
    for (const core::Entry& entry : converted->ledger)
        tempo_note = tempo_note || entry.plain.find("keeps the first tempo only") != std::string::npos;
    EXPECT_TRUE(tempo_note);

    // Fades, clip gain and the volume lane are in the rendered file (above): carried, though no
    // longer as settings, so neither kept exactly nor lost.
    const std::map<core::Element, std::string> applied = {
        {core::Element::fades,
         "Fades are applied into the rendered audio files with a straight-line shape; they are no longer fades you "
         "can change in Pro Tools."},
        {core::Element::volume,
         "Track volume and region gain are applied into the rendered audio files; they are heard as before but are "
         "no longer settings you can change in Pro Tools."},
        {core::Element::automation,
         "1 automation lane is kept. 1 automation lane is applied into the rendered audio files; the Pro Tools "
         "session itself holds no automation."},
    };
    std::size_t stated = 0;
    for (const core::Entry& entry : converted->ledger) {
        auto found = applied.find(entry.element);
        if (found == applied.end()) continue;
        ++stated;
        EXPECT_EQ(entry.fate, core::Fate::approximated) << core::element_text(entry.element);
        EXPECT_EQ(entry.plain, found->second);
    }
    EXPECT_EQ(stated, applied.size());
}

}  // namespace
}  // namespace porterly::formats
