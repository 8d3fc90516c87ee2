/*
 * Tests collect_logic_media, which pins a Logic bundle and each audio file its NativeAudio
 * description lists as path and snapshot pairs. It refuses on rate mismatches, a missing project
 * folder, case collisions, out-of-range placements, missing, escaping or changing files, and
 * descriptors that disagree with the audio. The fixture writes a one-track bundle into a temporary
 * folder. add_file writes a file with its descriptor and one placement, and refusal reduces each
 * run to "accepted" or the error message. A last test checks which paths portable_media_name
 * keeps.
 */
#include "logic/media/media_collection.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/audio_fixtures.h"
#include "core/bytes/sha256.h"
#include "logic/project_builder.h"
#include "support/temp_dir.h"

namespace porterly::logic {
namespace {

namespace fs = std::filesystem;
namespace audio = porterly::testing::audio;
using porterly::testing::write_file;

// Two bytes of 0x01 per frame, the data of a mono 16-bit file.
std::string mono16(std::size_t frames) { return std::string(frames * 2, '\x01'); }

class MediaCollectionTest : public ::testing::Test {
protected:
    fs::path project() const { return dir_ / "Project"; }
    fs::path bundle() const { return project() / "song.logicx"; }

    void SetUp() override {
        audio_.sample_rate = 48'000;
        testing::LogicProjectBuilder builder;
        builder.add_track({.name = "Drums"});
        builder.write(bundle());
    }

    // A file in "Audio Files" and its descriptor, placed once from frame 0 for `used` frames.
    void add_file(const std::string& name, const std::string& bytes, std::uint64_t frames, std::uint64_t used,
                  std::uint32_t rate = 48'000, std::uint16_t channels = 1) {
        fs::create_directories(project() / "Audio Files");
        write_file(project() / "Audio Files" / name, bytes);
        // The descriptor records the written size, so tests edit audio_.files afterwards to make
        // it disagree with the file.
        audio_.files.push_back({name, "Audio Files", bytes.size(), frames, rate, channels, 16});
        Placement placement;
        placement.name = name + " region";
        placement.media = name;
        placement.duration = used;
        audio_.clips.push_back(placement);
    }

    // The hook is passed through so a test can alter a file while it is being collected.
    std::string refusal(const BeforeMediaHash& hook = {}) {
        auto media = collect_logic_media(bundle(), audio_, hook);
        return media ? std::string("accepted") : media.error().message;
    }

    porterly::testing::TempDir dir_;
    NativeAudio audio_;
};

TEST_F(MediaCollectionTest, PinsTheBundleAndEveryAudioFile) {
    const std::string wav = audio::wav(1, 1, 48'000, 16, mono16(10));
    const std::string aifc = audio::aiff(2, 4, 16, 48'000, std::string(16, '\x02'), "sowt");
    add_file("Kick.wav", wav, 10, 10);
    // Pad.aif holds 4 stereo frames (16 bytes), of which the placement uses 3.
    add_file("Pad.aif", aifc, 4, 3, 48'000, 2);
    auto media = collect_logic_media(bundle(), audio_);
    ASSERT_TRUE(media) << media.error().message << " " << media.error().detail;
    // Three bundle entries come first, then the audio files in the order they were added, at 3 and
    // 4.
    ASSERT_EQ(media->snapshots.size(), 5U);
    EXPECT_EQ(media->snapshots[0].second.relative.substr(0, 14), "source.logicx/");
    const auto& [wav_path, wav_snapshot] = media->snapshots[3];
    EXPECT_EQ(wav_path, fs::canonical(project() / "Audio Files/Kick.wav"));
    EXPECT_EQ(wav_snapshot, (core::FileSnapshot{"Audio Files/Kick.wav", wav.size(), core::sha256_hex(wav)}));
    EXPECT_EQ(media->snapshots[4].second.sha256, core::sha256_hex(aifc));
    EXPECT_EQ(media->media_by_name.at("Pad.aif"), "Audio Files/Pad.aif");
    // Each bundle file is found again at the path listed beside it.
    for (const auto& [path, snapshot] : media->snapshots) EXPECT_TRUE(fs::is_regular_file(path)) << path;
}

TEST_F(MediaCollectionTest, ReadsProjectsAtTheirOwnRate) {
    audio_.sample_rate = 44'100;
    add_file("Kick.wav", audio::wav(1, 1, 44'100, 16, mono16(4)), 4, 4, 44'100);
    add_file("Pad.aif", audio::aiff(1, 4, 16, 44'100, mono16(4)), 4, 4, 44'100);
    EXPECT_EQ(refusal(), "accepted");
    // Only the descriptor's rate changes; the file still declares 44.1 kHz.
    audio_.files[1].rate = 48'000;
    EXPECT_EQ(refusal(), "This media uses a different sample clock from the project. A rate-conversion plan is "
                         "required before its source ranges can be translated");
}

TEST_F(MediaCollectionTest, RefusesAProjectWithoutItsFolder) {
    write_file(bundle() / "Resources/ProjectInformation.plist",
               testing::PlistBuilder().boolean("HasProjectFolder", false).file_text());
    // This is not audio at all, yet the folder refusal comes back, so that check runs before any
    // audio file is read.
    add_file("Kick.wav", "not even audio", 1, 1);
    EXPECT_EQ(refusal(), "This native intake profile admits collected project folders; package-root media resolution "
                         "is not qualified");
}

TEST_F(MediaCollectionTest, RefusesFilesItCannotPinSafely) {
    add_file("Kick.wav", audio::wav(1, 1, 48'000, 16, mono16(4)), 4, 4);
    // Differs from Kick.wav only in case, so both would be collected to one path.
    add_file("kick.wav", audio::wav(1, 1, 48'000, 16, mono16(4)), 4, 4);
    EXPECT_EQ(refusal(), "Two source assets map to the same collected path; keep their source identities separate "
                         "before retrying");
    audio_.files.pop_back();
    audio_.clips.pop_back();

    audio_.clips[0].duration = 5;  // one frame past the end of the file
    EXPECT_EQ(refusal(), "Native source range exceeds declared complete media");
    audio_.clips[0].duration = 4;
    EXPECT_EQ(refusal(), "accepted");

    fs::remove(project() / "Audio Files/Kick.wav");
    EXPECT_EQ(refusal(), "An audio file the project uses could not be found. Restore it to its original place");

    write_file(dir_ / "outside.wav", audio::wav(1, 1, 48'000, 16, mono16(4)));
    // A link at the expected path whose target lies outside the project folder.
    fs::create_symlink(dir_ / "outside.wav", project() / "Audio Files/Kick.wav");
    EXPECT_EQ(refusal(), "Declared media escapes the collected project folder");
}

TEST_F(MediaCollectionTest, RefusesAFileThatChangesWhileItIsRead) {
    const std::string wav = audio::wav(1, 1, 48'000, 16, mono16(4));
    add_file("Kick.wav", wav, 4, 4);
    auto grow = [](const fs::path& path) {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << "more";
    };
    // Growing the file from the hook is reported as a change; WAV and AIFF files get their own
    // messages, and item names the file.
    EXPECT_EQ(refusal(grow), "Declared WAV changed during inspection; close its writer before retrying");
    audio_.files.clear();
    audio_.clips.clear();
    add_file("Pad.aif", audio::aiff(1, 4, 16, 48'000, mono16(4)), 4, 4);
    auto changed = collect_logic_media(bundle(), audio_, grow);
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().message, "AIFF changed during inspection");
    EXPECT_EQ(changed.error().item, "Pad.aif");
}

TEST_F(MediaCollectionTest, AcceptsOnlyLogicsOwnTrailingChunks) {
    const std::string plain = audio::wav(1, 1, 48'000, 16, mono16(4));
    const std::string body = std::string(audio::chunk_le("fmt ", audio::fmt_body(1, 1, 48'000, 16))) +
                             audio::chunk_le("data", mono16(4));
    // A valid RIFF whose data chunk is followed by an extra LGWV chunk.
    const std::string grown = audio::riff(body + audio::chunk_le("LGWV", "waveform"));
    add_file("Kick.wav", grown, 4, 4);
    audio_.files[0].bytes = plain.size();  // the descriptor stops right before the trailing chunk
    EXPECT_EQ(refusal(), "accepted");
    // One byte more than the file without its trailing chunk, yet less than the whole file,
    // matches neither and is refused with both sizes in detail.
    audio_.files[0].bytes = plain.size() + 1;
    auto refused = collect_logic_media(bundle(), audio_);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "The saved audio information does not match this file. Restore the complete audio files and try again");
    EXPECT_EQ(refused.error().detail, "saved descriptor records " + std::to_string(plain.size() + 1) +
                                          " bytes; the file has " + std::to_string(grown.size()));
    audio_.files[0].bytes = grown.size() + 10;  // a file shorter than recorded
    EXPECT_NE(refusal(), "accepted");
    audio_.files[0].bytes = grown.size();
    // The size agrees again, so only the frame count is wrong: 5 against the 4 in the data.
    audio_.files[0].frames = 5;
    EXPECT_EQ(refusal(), "Native file descriptor and actual WAV format/frame count disagree");
}

// Paths that are portable as given stay unchanged; others become "Porterly-media-v1/" plus the
// SHA-256 of the whole path and the original extension, or "audio" when that extension is not
// kept.
TEST(PortableMediaNameTest, KeepsPortablePathsAndHashesTheRest) {
    EXPECT_EQ(portable_media_name("Audio Files/Kick.wav").value(), "Audio Files/Kick.wav");
    auto fallback = [](std::string_view path, std::string_view extension) {
        return "Porterly-media-v1/" + core::sha256_hex(path) + "." + std::string(extension);
    };
    // A reserved device name used as a folder forces the hash.
    EXPECT_EQ(portable_media_name("con/Kick.wav").value(), fallback("con/Kick.wav", "wav"));
    EXPECT_EQ(portable_media_name("Audio Files/aux.wav").value(), fallback("Audio Files/aux.wav", "wav"));
    // The extension w_v is not kept, so the fallback ends in .audio.
    EXPECT_EQ(portable_media_name("Audio Files/aux.w_v").value(), fallback("Audio Files/aux.w_v", "audio"));
    EXPECT_EQ(portable_media_name("Audio Files/take|1.wav").value(), fallback("Audio Files/take|1.wav", "wav"));
    EXPECT_EQ(portable_media_name("../Kick.wav").value(), fallback("../Kick.wav", "wav"));
    // A name that is only ".wav" stays as given, but once it is hashed, as under con, it ends in
    // .audio because no extension is taken from it.
    EXPECT_EQ(portable_media_name("Audio Files/.wav").value(), "Audio Files/.wav");
    EXPECT_EQ(portable_media_name("con/.wav").value(), fallback("con/.wav", "audio"));
    // COM1 is caught even with further dots in the name, while COM10 passes.
    EXPECT_EQ(portable_media_name("A/COM1.take.wav").value(), fallback("A/COM1.take.wav", "wav"));
    EXPECT_EQ(portable_media_name("A/COM10.wav").value(), "A/COM10.wav");
    // The escaped bytes in the name also force the hash.
    EXPECT_EQ(portable_media_name("A/ta\xc2\x85ke.wav").value(), fallback("A/ta\xc2\x85ke.wav", "wav"));
}

}  // namespace
}  // namespace porterly::logic
