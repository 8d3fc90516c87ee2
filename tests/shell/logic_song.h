#pragma once
// The small Logic Pro bundle the worker tests convert: "Keys" with two notes in one region and
// "Drums" with one region on "Audio Files/Kick.wav" beside the bundle.

#include <filesystem>
#include <string>

#include "logic/project_builder.h"
#include "support/audio_fixtures.h"
#include "support/temp_dir.h"

namespace porterly::testing {

// Writes the bundle as `folder`/song.logicx with its audio and returns the bundle's path.
inline std::filesystem::path write_logic_song(const std::filesystem::path& folder) {
    const std::filesystem::path bundle = folder / "song.logicx";
    logic::testing::LogicProjectBuilder project;
    project.add_track({.name = "Keys"});
    project.add_track({.name = "Drums", .instrument = false});
    project.add_region(1, "Verse", 0, 3840).note(0, 60, 100, 960).note(960, 64, 90, 480);
    const std::string wav = audio::wav(1, 1, 48'000, 16, std::string(9'600, '\x01'));
    project.add_chunk("AuFl", logic::testing::audio_file_body({.name = "Kick.wav",
                                                               .bytes = static_cast<std::uint32_t>(wav.size()),
                                                               .frames = 4'800, .bits = 16}),
                      {.number = 1});
    project.add_chunk("AuRg", logic::testing::audio_region_body("Kick", 0, 4'800, 1), {.number = 1, .id = 1});
    project.add_arrangement_record(logic::testing::audio_event_record(0, 2, 1, 1));
    project.write(bundle);
    std::filesystem::create_directories(folder / "Audio Files");
    write_file(folder / "Audio Files/Kick.wav", wav);
    return bundle;
}

}  // namespace porterly::testing
