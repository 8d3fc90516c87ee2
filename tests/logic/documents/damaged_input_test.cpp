// Damaged documents: sound ones with bytes changed at random (a fixed seed, so any failure
// repeats) go through every reader that takes bytes. Each must answer or refuse, never crash or
// read outside its input (the sanitizers watch).

#include <gtest/gtest.h>

#include <random>

#include "logic/audio/native_audio.h"
#include "logic/automation/automation_inventory.h"
#include "logic/automation_builder.h"
#include "logic/documents/bplist.h"
#include "logic/plugins/plugin_slots.h"

namespace porterly::logic {
namespace {

using namespace testing;

// Copies the sound bytes and writes a random value at a random position, changes times over.
// Positions can repeat and a value can equal the original, so a round may change nothing.
ByteBuffer damaged(const ByteBuffer& sound, std::mt19937& random, std::size_t changes) {
    ByteBuffer bytes = sound;
    std::uniform_int_distribution<std::size_t> at(0, bytes.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (std::size_t i = 0; i < changes; ++i) bytes[at(random)] = static_cast<std::uint8_t>(value(random));
    return bytes;
}

TEST(DamagedInputTest, ProjectDataReadersAnswerOrRefuse) {
    LogicProjectBuilder project(2514);
    project.add_track({.name = "Keys"});
    project.add_track({.name = "Drums", .instrument = false});
    project.add_region(1, "Verse", 0, 960).note(0, 60, 100, 480);
    project.add_chunk("AuFl", audio_file_body({.name = "Kick.wav", .frames = 100}), {.number = 1});
    project.add_chunk("AuRg", audio_region_body("Kick", 0, 10, 1), {.number = 1, .id = 1});
    project.add_arrangement_record(audio_event_record(0, 2, 1, 1));
    add_automation(project, {{1000, {automation_event(0x50, 0, 0x5A00'0000, 7, 1)}}});
    // The undamaged project must pass both readers first, so any later refusal comes from the
    // damage.
    const ByteBuffer sound = project.project_data();
    ASSERT_TRUE(read_logic_audio_default(sound, 120, 48'000, {}));
    ASSERT_TRUE(read_automation_inventory(sound));

    std::mt19937 random(20261212);
    std::size_t refused = 0;
    // Rounds cycle through one to eight changed bytes. Results are dropped and only refusals are
    // counted.
    for (int round = 0; round < 3000; ++round) {
        const ByteBuffer bytes = damaged(sound, random, 1 + static_cast<std::size_t>(round % 8));
        auto chunks = parse_project_data(bytes);
        auto audio = read_logic_audio_default(bytes, 120, 48'000, {});
        auto inventory = read_automation_inventory(bytes);
        refused += static_cast<std::size_t>(!chunks) + static_cast<std::size_t>(!audio) + static_cast<std::size_t>(!inventory);
        // Plug-in entries are read only from AuCU chunks of a damaged file that still parsed.
        if (chunks)
            for (const ProjectDataChunk& chunk : *chunks)
                if (chunk.has_tag("AuCU")) (void)read_plugin_entry(chunk.body);
    }
    EXPECT_GT(refused, 0U);  // the damage reached the readers
}

TEST(DamagedInputTest, PropertyListReaderAnswersOrRefuses) {
    const ByteBuffer sound = PlistBuilder()
                                 .integer("NumberOfTracks", 2)
                                 .integer("SampleRate", 48'000)
                                 .real("BeatsPerMinute", 120.0)
                                 .boolean("HasProjectFolder", true)
                                 .utf16_keys()
                                 .bytes();
    // Seeded separately, with one to four changes per round. The UTF-16 keys put key decoding
    // under the damage too.
    std::mt19937 random(7);
    std::size_t refused = 0;
    for (int round = 0; round < 5000; ++round) {
        const ByteBuffer bytes = damaged(sound, random, 1 + static_cast<std::size_t>(round % 4));
        // Only the SampleRate lookup counts toward refusals. The project folder read runs solely
        // to face the damage.
        refused += !read_bplist_value(bytes, "SampleRate");
        (void)read_has_project_folder(bytes);
    }
    EXPECT_GT(refused, 0U);
}

}  // namespace
}  // namespace porterly::logic
