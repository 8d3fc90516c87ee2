/*
 * Checks the streamed WAV check and the media cache against the whole-file header reader. Each
 * check case writes its bytes to one temporary file, opens a read-only descriptor on it and runs
 * check_wav_file beside core::read_wav_header on the same bytes and the same expected rate, so the
 * two must agree on every success and every refusal. The cache tests look one file up under
 * several spellings, refuse a name with a NUL, read a large zero-filled file and obey the stop
 * flag. The large-file and stop-flag reads run in a child process, so peak memory and the raised
 * flag stay apart from other tests.
 */
#include "reaper/media_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/media/audio_header.h"
#include "core/errors/cancellation.h"
#include "core/bytes/sha256.h"
#include "support/in_child.h"
#include "support/temp_dir.h"
#include "support/wav_fixture.h"

namespace porterly::reaper {
namespace {

using testing::fmt_body;
using testing::riff_wave;

// Owns one descriptor opened read-only with O_CLOEXEC and closes it on destruction; when open
// fails fd_ holds -1 and get() hands that value on unchanged.
class FileDescriptor {
public:
    explicit FileDescriptor(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Packs each 32-bit word as four little-endian bytes, so a case can write exact float bit
// patterns; two words give an 8-byte data chunk, two frames of mono 32-bit audio.
std::string float_samples(std::vector<std::uint32_t> words) {
    std::string out;
    for (std::uint32_t word : words) testing::put_le(out, word, 4);
    return out;
}

// The streamed check gives what core::read_wav_header gives on the whole bytes.
TEST(CheckWavFile, AgreesWithTheWholeFileReader) {
    const std::string pcm = testing::pcm16_samples(6, 1);
    std::string wrong_size = testing::wav_file(48000, 1, 2);
    // Raises the low byte of the RIFF size field at offset 4 by 2, so the declared size no longer
    // matches the file's length.
    wrong_size[4] = static_cast<char>(wrong_size[4] + 2);
    std::string truncated = riff_wave({{"fmt ", fmt_body(1, 1, 48000, 16)}, {"data", pcm}});
    // The data chunk's size field sits in the 4 bytes just before the samples; writing pcm.size()
    // + 2 into its low byte claims two bytes more than the file holds.
    truncated[truncated.size() - pcm.size() - 4] = static_cast<char>(pcm.size() + 2);
    std::string trailing = riff_wave({{"fmt ", fmt_body(1, 1, 48000, 16)}, {"data", pcm}}) + "abc";
    // The three extra bytes are counted into the RIFF size, so they lie inside the RIFF body but
    // form no chunk.
    trailing[4] = static_cast<char>(trailing[4] + 3);
    // The last chunk has an odd length and, given the false flag, no pad byte after it.
    std::string odd_end = riff_wave({{"fmt ", fmt_body(1, 1, 48000, 16)}, {"data", "abc", false}});
    std::string bad_align = fmt_body(1, 2, 48000, 16);
    // In the standard fmt layout, byte 12 is the low byte of the block alignment; a stereo 16-bit
    // format needs 4 there, and this sets it to 2.
    bad_align[12] = 2;

    struct Case {
        std::string_view name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"mono", testing::wav_file(48000, 1, 5)},
        {"stereo 24-bit", riff_wave({{"fmt ", fmt_body(1, 2, 96000, 24)}, {"data", std::string(6 * 3, '\x01')}})},
        {"float", riff_wave({{"fmt ", fmt_body(3, 1, 48000, 32)}, {"data", float_samples({0x3f800000, 0xbf000000})}})},
        {"float NaN", riff_wave({{"fmt ", fmt_body(3, 1, 48000, 32)}, {"data", float_samples({0, 0x7fc00000})}})},
        {"float infinity", riff_wave({{"fmt ", fmt_body(3, 2, 48000, 32)}, {"data", float_samples({0, 0xff800000})}})},
        {"odd chunk without pad",
         riff_wave({{"fmt ", fmt_body(1, 1, 48000, 16)}, {"LIST", "abc", false}, {"data", pcm}})},
        {"odd chunk with pad", riff_wave({{"fmt ", fmt_body(1, 1, 48000, 16)}, {"LIST", "abc"}, {"data", pcm}})},
        {"empty", ""},
        {"short", "RIFF"},
        {"not wave", "RIFX" + testing::wav_file(48000, 1, 1).substr(4)},
        {"riff size", wrong_size},
        {"truncated chunk", truncated},
        {"trailing bytes", trailing},
        {"odd last chunk without pad", odd_end},
        {"duplicate format",
         riff_wave({{"fmt ", fmt_body(1, 1, 48000, 16)}, {"fmt ", fmt_body(1, 1, 48000, 16)}, {"data", pcm}})},
        {"duplicate data", riff_wave({{"fmt ", fmt_body(1, 1, 48000, 16)}, {"data", pcm}, {"data", pcm}})},
        {"no data", riff_wave({{"fmt ", fmt_body(1, 1, 48000, 16)}})},
        {"no format", riff_wave({{"data", pcm}})},
        {"short format", riff_wave({{"fmt ", fmt_body(1, 1, 48000, 16).substr(0, 14)}, {"data", pcm}})},
        {"8-bit", riff_wave({{"fmt ", fmt_body(1, 1, 48000, 8)}, {"data", pcm}})},
        {"three channels", riff_wave({{"fmt ", fmt_body(1, 3, 48000, 16)}, {"data", std::string(12, '\0')}})},
        {"16-bit float", riff_wave({{"fmt ", fmt_body(3, 1, 48000, 16)}, {"data", pcm}})},
        {"block align", riff_wave({{"fmt ", bad_align}, {"data", pcm}})},
        {"part of a frame", riff_wave({{"fmt ", fmt_body(1, 2, 48000, 16)}, {"data", pcm.substr(0, 10)}})},
        {"zero rate", riff_wave({{"fmt ", fmt_body(1, 1, 0, 16)}, {"data", pcm}})},
    };
    porterly::testing::TempDir dir;
    // The old file is removed before each write, so no case reads bytes left over from the one
    // before it.
    for (const Case& c : cases) {
        const std::filesystem::path path = dir / "case.wav";
        std::filesystem::remove(path);
        porterly::testing::write_file(path, c.bytes);
        FileDescriptor file(path);
        auto streamed = check_wav_file(file.get(), path.string(), 44100);
        // The whole-file reader gets the rate that expected_wav_rate derives from the same
        // descriptor, so both sides judge the sample rate against one value.
        auto whole = core::read_wav_header(c.bytes, expected_wav_rate(file.get(), c.bytes.size(), 44100));
        ASSERT_EQ(streamed.has_value(), whole.has_value())
            << c.name << ": " << (streamed ? whole.error().message : streamed.error().message);
        if (whole) {
            EXPECT_EQ(streamed->frames, whole->frames) << c.name;
            EXPECT_EQ(streamed->sample_rate, whole->sample_rate) << c.name;
            EXPECT_EQ(streamed->channels, whole->channels) << c.name;
            // The streamed check must hash every byte it reads, headers included, to match the
            // SHA-256 of the whole file.
            EXPECT_EQ(streamed->sha256, core::sha256_hex(c.bytes)) << c.name;
        } else {
            // The same refusal, naming the file where the bytes-only reader can only say "audio".
            EXPECT_EQ(streamed.error(), core::naming_wav_file(whole.error(), path.string())) << c.name;
            EXPECT_EQ(streamed.error().item, path.string()) << c.name;
        }
    }
}

TEST(CheckWavFile, ExpectedRateComesFromTheFirstFormatChunk) {
    porterly::testing::TempDir dir;
    struct Case {
        std::string bytes;
        std::uint32_t rate;
    };
    const std::string format = fmt_body(1, 1, 22050, 16);
    // The rate comes from the first fmt chunk even after a JUNK chunk, and a later 8000 Hz fmt is
    // ignored. A file with no fmt, a RIFF header followed by 8 chunk-header bytes and only 7 of
    // the fmt body (short of the rate's last byte), or a FORM header all fall back to 44100; one
    // more byte completes the rate and gives 22050.
    const Case cases[] = {
        {riff_wave({{"JUNK", "x"}, {"fmt ", format}, {"fmt ", fmt_body(1, 1, 8000, 16)}}), 22050},
        {riff_wave({{"data", "ab"}}), 44100},
        {riff_wave({{"fmt ", format}}).substr(0, 12 + 8 + 7), 44100},  // the file ends inside the rate
        {riff_wave({{"fmt ", format}}).substr(0, 12 + 8 + 8), 22050},
        {"FORM" + riff_wave({{"fmt ", format}}).substr(4), 44100},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir / "r.wav");
        porterly::testing::write_file(dir / "r.wav", c.bytes);
        FileDescriptor file(dir / "r.wav");
        EXPECT_EQ(expected_wav_rate(file.get(), c.bytes.size(), 44100), c.rate);
    }
}

// find returns a result whose error means the lookup failed. Inside it, a missing file is an empty
// value, not an error, and a found file is a shared description.
TEST(MediaCache, EachFileIsCheckedAndHashedOnce) {
    porterly::testing::TempDir dir;
    const std::string bytes = testing::wav_file(48000, 2, 7);
    porterly::testing::write_file(dir / "a.wav", bytes);
    MediaCache cache(dir.path(), 48000);
    auto first = cache.find("a.wav");
    auto again = cache.find("a.wav");
    auto other_name = cache.find("./a.wav");
    auto absolute = cache.find((dir / "a.wav").string());
    auto missing = cache.find("b.wav");
    ASSERT_TRUE(first && again && other_name && absolute && missing);
    // The file is hashed only once across the repeated name, the ./ spelling and the absolute
    // path, and the missing name adds nothing to the count.
    EXPECT_EQ(cache.files_hashed(), 1u);
    ASSERT_TRUE(first->has_value());
    const core::AudioFileRef expected{dir / "a.wav", core::sha256_hex(bytes), 7, 48000, 2};
    EXPECT_EQ(**first, expected);
    EXPECT_EQ(**again, expected);
    // Items naming the same text share one description rather than each holding a copy.
    EXPECT_EQ((**again).shared(), (**first).shared());
    // The ./ spelling keeps its own path as written while sharing the hash of the file it reaches.
    EXPECT_EQ((**other_name)->path, dir.path() / "./a.wav");
    EXPECT_EQ((**other_name)->sha256, expected.sha256);
    EXPECT_EQ((**absolute)->sha256, expected.sha256);
    EXPECT_FALSE(missing->has_value());
}

// A WAV file far above the project-file cap reads with memory that does not grow with it. The
// read runs in a child so that its peak memory is measured apart from other tests.
TEST(MediaCache, ANameWithANulIsRefusedNotCutShort) {
    porterly::testing::TempDir dir;
    porterly::testing::write_file(dir / "ok.wav", testing::wav_file(48000, 2, 7));
    MediaCache cache(dir.path(), 48000);
    // Cut at the NUL, the name would lead to ok.wav, whose bytes would be published under another name.
    auto found = cache.find(std::string("ok.wav\0/../../etc/passwd", 25));
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error().detail, "The file name contains a NUL character");
    // The refusal comes before anything is opened, so no file is hashed.
    EXPECT_EQ(cache.files_hashed(), 0u);
}

TEST(MediaCache, LargeFilesAreStreamed) {
    porterly::testing::TempDir dir;
    // Data of 2^29 bytes is 512 MiB; at 4 bytes per stereo 16-bit frame, that is 2^27 frames, the
    // count checked below.
    constexpr std::uint64_t data_size = std::uint64_t{1} << 29;
    std::string header = riff_wave({{"fmt ", fmt_body(1, 2, 48000, 16)}});
    header += "data";
    testing::put_le(header, data_size, 4);
    std::string riff_size;
    testing::put_le(riff_size, header.size() - 8 + data_size, 4);
    // Only the data chunk's header is written, so the RIFF size is computed as the header length
    // minus the 8-byte RIFF id and size, plus the data size, and patched in at offset 4.
    header.replace(4, 4, riff_size);
    porterly::testing::write_file(dir / "long.wav", header);
    // truncate extends the file to its full length with zero bytes that are never written out, so
    // the test does not build 512 MiB in memory itself.
    ASSERT_EQ(::truncate((dir / "long.wav").c_str(), static_cast<off_t>(header.size() + data_size)), 0);

    std::string outcome = porterly::testing::in_child([&]() -> std::string {
        struct rusage before {};
        ::getrusage(RUSAGE_SELF, &before);
        MediaCache cache(dir.path(), 48000);
        auto found = cache.find("long.wav");
        if (!found) return found.error().message;
        if (!found->has_value() || (**found)->frames != data_size / 4) return "wrong description";
        struct rusage after {};
        ::getrusage(RUSAGE_SELF, &after);
        // Peak sizes are in KiB; the file is 512 MiB.
        long growth = after.ru_maxrss - before.ru_maxrss;
        // The bound is 64 MiB of peak growth, an eighth of the file's size.
        if (growth > 64 * 1024) return "peak grew by " + std::to_string(growth) + " KiB";
        return "";
    });
    EXPECT_EQ(outcome, "");
}

TEST(MediaCache, HashingStopsWhenTheWorkerIsStopped) {
    porterly::testing::TempDir dir;
    porterly::testing::write_file(dir / "a.wav", testing::wav_file(48000, 1, 4));
    std::string outcome = porterly::testing::in_child([&]() -> std::string {
        // The flag is raised before the cache exists, inside the child so it cannot reach other
        // tests; find must then fail with the cancelled code rather than return a description.
        core::raise_stop_flag();
        MediaCache cache(dir.path(), 48000);
        auto found = cache.find("a.wav");
        if (found) return "read while stopped";
        return found.error().code == core::ProblemCode::cancelled ? "" : found.error().message;
    });
    EXPECT_EQ(outcome, "");
}

}  // namespace
}  // namespace porterly::reaper
