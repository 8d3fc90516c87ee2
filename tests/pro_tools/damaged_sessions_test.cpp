// Sessions damaged byte by byte are read or refused, never read past a buffer or hung: every
// reader answers a value or a problem that names its operation. (Run under the sanitizers.)

#include <gtest/gtest.h>

#include <random>

#include "pro_tools/comp/comp_reader.h"
#include "pro_tools/document/session_index.h"
#include "pro_tools/inserts/insert_reader.h"
#include "pro_tools/media/audio_catalog.h"
#include "pro_tools/midi/midi_reader.h"
#include "pro_tools/midi_session.h"

namespace porterly::pro_tools {
namespace {

using namespace testing;

// Builds a session with every kind of content the readers handle, so damage can land in any of
// them. It has a comp with a crossfade, a stereo musical take, a Keys track of another binding
// kind carrying MIDI, a meter and a clip gain.
Bytes whole_session() {
    CompSessionSpec spec;
    spec.files = {"Vox.wav", "Gtr.wav"};
    spec.gains = {-3.0f};
    spec.meter = {{3, 4}};
    spec.takes = {{"Vox 1", {{"Vox.1", {SpecClip{"a", 0, 0, 24000, 0, 0, 0}, SpecFade{24000, 240, 480, 1},
                                        SpecClip{"b", 24000, 30000, 24000}}}}},
                  {"Gtr 1", {{"Gtr.L", {SpecClip{"g", musical_clock + 960, 0, 9600, 1, 0}}},
                             {"Gtr.R", {SpecClip{"g", musical_clock + 960, 0, 9600, 1, 1}}}}}};
    spec.tracks = {{"Vox", 1, {0}}, {"Gtr", 2, {1}}, {"Keys", 3, {}, std::nullopt, 0x261e}};
    SessionBuilder session = comp_session(spec);
    MidiSpec midi;
    midi.tables = {{SpecNote{0, 480, 60, 100}}};
    midi.regions = {{"Riff", 960, 0}};
    midi.playlists = {{"Keys", {{0, 0}}}};
    add_midi_blocks(session, midi);
    // plain gives the bytes without the encoding layer, so the damage hits the decoded content.
    return session.plain();
}

template <class T>
void expect_value_or_problem(const core::Result<T>& result) {
    if (!result) {
        EXPECT_FALSE(result.error().operation.empty());
    }
}

TEST(DamagedSessions, EveryReaderAnswersAValueOrAProblem) {
    const Bytes plain = whole_session();
    // The undamaged session must read, or every round would only test refusals.
    ASSERT_TRUE(read_pro_tools_comp(scramble(plain, 5, 0xff)));
    // A fixed seed makes every run damage the same bytes.
    std::mt19937 random(20261212);
    for (int round = 0; round < 400; ++round) {
        Bytes damaged = plain;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int c = 0; c < changes; ++c) {
            // The first 20 bytes, the header, are never touched, so the rounds reach past the
            // header check.
            const std::size_t at = 20 + random() % (damaged.size() - 20);
            // One change in three writes 0xFF, the largest byte value; the others write a random
            // byte.
            damaged[at] = static_cast<std::uint8_t>(random() % 3 == 0 ? 0xFF : random());
        }
        // Every 50th round also cuts the file to a random length, keeping the header.
        if (round % 50 == 0) damaged.resize(20 + random() % (damaged.size() - 20));
        // The damaged bytes are scrambled again as a stored file, so each reader has to decode
        // them first.
        const Bytes stored = scramble(damaged, 1, 53);
        expect_value_or_problem(read_pro_tools_comp(stored));
        expect_value_or_problem(read_pro_tools_midi(stored, true));
        expect_value_or_problem(read_pro_tools_midi_only(stored));
        expect_value_or_problem(read_pro_tools_inserts(stored));
        // The catalog and index readers need an opened document, so they run only when opening
        // succeeds.
        if (const auto document = open_session_document(stored)) {
            expect_value_or_problem(read_audio_catalog(*document));
            expect_value_or_problem(read_session_index(*document));
        }
    }
}

}  // namespace
}  // namespace porterly::pro_tools
