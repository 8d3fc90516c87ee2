/*
 * Tests the media checks. hash_asset reads a descriptor from its current offset to the end in
 * media_block_size blocks, hashing with SHA-256, optionally writing each block to a second
 * descriptor, and ending as cancelled when the stop flag is raised between blocks.
 * check_source_audio refuses anything but a regular non-symlink file, then parses the FORM
 * container strictly: COMM and SSND chunks, the required rate and the encoding. It returns both
 * the whole-file and sound digests. review_session_clock checks a saved rate against an optional
 * list.
 */
#include "core/media/media_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <thread>

#include "support/audio_fixtures.h"
#include "core/errors/cancellation.h"
#include "support/in_child.h"
#include "support/temp_dir.h"

namespace porterly::core {
namespace {

namespace fs = std::filesystem;
using namespace porterly::testing::audio;
using namespace std::string_literals;
using porterly::testing::read_file;
using porterly::testing::TempDir;
using porterly::testing::write_file;

// Expected SHA-256 hex digest of the zero-length file hashed below.
const std::string empty_digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Byte i is the low 8 bits of i*131 + i/251; for example, i = 2 gives 262 & 0xFF = 6. The slow
// i/251 term stops the bytes repeating every 256, so a skipped or repeated block changes the
// digest.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

// Opens read-only with close-on-exec; returns -1 on failure, as open(2) does.
int open_read(const fs::path& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

TEST(HashAsset, HashesFromTheCurrentPositionAndFeedsTheCopy) {
    TempDir temp;
    write_file(temp / "empty", "");
    int empty = open_read(temp / "empty");
    EXPECT_EQ(hash_asset(empty).value(), (HashedAsset{0, empty_digest}));
    ::close(empty);

    std::string block = pattern(media_block_size);
    write_file(temp / "block", block);
    int one_block = open_read(temp / "block");
    // An input of exactly media_block_size bytes covers the end of a full block.
    EXPECT_EQ(hash_asset(one_block).value(), (HashedAsset{media_block_size, sha256_hex(block)}));
    ::close(one_block);

    // Three full blocks plus 17 bytes ends in a partial block.
    std::string large = pattern(3 * media_block_size + 17);
    write_file(temp / "large", large);
    int source = open_read(temp / "large");
    // Seeking first shows that hashing starts at the current position: size and digest cover only
    // large.substr(10), and the copy gets the same bytes.
    ASSERT_EQ(::lseek(source, 10, SEEK_SET), 10);
    // O_EXCL makes sure the copy is a newly created file.
    int copy = ::open((temp / "copy").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    auto hashed = hash_asset(source, copy);
    ::close(source);
    ::close(copy);
    ASSERT_TRUE(hashed.has_value());
    EXPECT_EQ(*hashed, (HashedAsset{large.size() - 10, sha256_hex(large.substr(10))}));
    EXPECT_EQ(read_file(temp / "copy"), large.substr(10));
}

TEST(HashAsset, AFailedCopyWriteIsAFileOperationProblem) {
    TempDir temp;
    write_file(temp / "source", "audio");
    int source = open_read(temp / "source");
    int read_only = open_read(temp / "source");
    // The copy descriptor is read-only, so the first write fails with EBADF. That is reported as a
    // local file operation with the OS text and number in detail.
    auto hashed = hash_asset(source, read_only);
    ::close(source);
    ::close(read_only);
    ASSERT_FALSE(hashed.has_value());
    EXPECT_EQ(hashed.error().operation, "local file operation");
    EXPECT_EQ(hashed.error().detail, "Bad file descriptor (os error 9)");
}

TEST(HashAsset, AStopBetweenBlocksIsCancelled) {
    TempDir temp;
    for (bool copying : {false, true}) {
        // The flag is never cleared, so each case runs in its own child.
        std::string outcome = porterly::testing::in_child([&] {
            // The source is a pipe: the first block is fed, and only once it has been read is the
            // stop raised and more fed, so the check after a block must see it. Nothing here may
            // depend on the scheduler: the copy is a fresh file (a failing copy write would race
            // the stop), and the second write never blocks, so a pipe the kernel keeps small
            // (many pipes open at once) cannot hang it.
            int source[2];
            if (::pipe(source) != 0) return std::string("pipe setup");
            // The feeder writes one full block, then polls FIONREAD once a millisecond for up to
            // about ten seconds until the reader has drained the pipe.
            std::thread feeder([&] {
                std::string block = pattern(media_block_size);
                for (std::size_t done = 0; done < block.size();) {
                    ssize_t written = ::write(source[1], block.data() + done, block.size() - done);
                    if (written <= 0) break;
                    done += static_cast<std::size_t>(written);
                }
                int unread = 1;
                // Bounded, so that a reader that gave up early cannot hang the test.
                for (int wait = 0; wait < 10'000 && unread > 0 && ::ioctl(source[1], FIONREAD, &unread) == 0; ++wait)
                    ::usleep(1000);
                raise_stop_flag();
                (void)::fcntl(source[1], F_SETFL, O_NONBLOCK);
                (void)::write(source[1], block.data(), block.size());
                ::close(source[1]);
            });
            fs::path copy_path = temp / (copying ? "copy-while-copying" : "copy-unused");
            int copy = ::open(copy_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            // Without copying, or when the copy file could not be made, only the hash runs. The
            // setup failure is reported after join, so the feeder thread is always joined.
            auto hashed = copying && copy >= 0 ? hash_asset(source[0], copy) : hash_asset(source[0]);
            feeder.join();
            ::close(source[0]);
            if (copy < 0) return std::string("copy setup");
            ::close(copy);
            if (hashed.has_value()) return std::string("finished although stopped");
            // The problem must carry the cancelled code, not just any failure.
            if (hashed.error().code != ProblemCode::cancelled) return "wrong problem: " + hashed.error().message;
            // An empty string means the case passed.
            return std::string();
        });
        EXPECT_EQ(outcome, "") << (copying ? "with copy" : "without copy");
    }
}

// Fixture with a temporary folder. put writes a file and returns its path. refusal checks
// case.aif, returns "accepted" or the problem message, and deletes the file each time.
class SourceAudio : public ::testing::Test {
protected:
    fs::path put(const std::string& name, const std::string& bytes) {
        write_file(temp_ / name, bytes);
        return temp_ / name;
    }
    // Defaults: a required rate of 48,000 with AIFC accepted.
    std::string refusal(const std::string& bytes, std::uint32_t rate = 48'000, bool accept_aifc = true) {
        auto inspected = check_source_audio(put("case.aif", bytes), rate, accept_aifc);
        fs::remove(temp_ / "case.aif");
        if (inspected.has_value()) return "accepted";
        return inspected.error().message;
    }
    TempDir temp_;
};

TEST_F(SourceAudio, DescribesAValidFileAndItsDigests) {
    std::string sound = pattern(2 * 3 * 20'000);  // stereo 24-bit, more than one block
    std::string bytes = aiff(2, 20'000, 24, 48'000, sound);
    fs::path path = put("take.aif", bytes);
    auto inspected = check_source_audio(path, 48'000, false);
    ASSERT_TRUE(inspected.has_value()) << inspected.error().message;
    EXPECT_EQ(inspected->path, path);
    // sha256 covers the whole file, while audio_sha256 covers only the sample bytes inside SSND.
    EXPECT_EQ(inspected->sha256, sha256_hex(bytes));
    EXPECT_EQ(inspected->audio_sha256, sha256_hex(sound));
    EXPECT_EQ(inspected->size, bytes.size());
    EXPECT_EQ(inspected->frames, 20'000u);
    EXPECT_EQ(inspected->channels, 2);
    EXPECT_EQ(inspected->bits, 24);
}

TEST_F(SourceAudio, RefusesAnythingButARegularFile) {
    fs::path real = put("real.aif", aiff(1, 2, 16, 48'000, "\x01\x02\x03\x04"));
    fs::create_symlink(real, temp_ / "link.aif");
    fs::create_directory(temp_ / "folder.aif");
    for (const char* name : {"link.aif", "folder.aif"}) {
        // The link is refused even though its target is a valid file, which passes directly below.
        auto refused = check_source_audio(temp_ / name, 48'000, false);
        ASSERT_FALSE(refused.has_value()) << name;
        EXPECT_EQ(refused.error().operation, "inspect/copy source audio");
        EXPECT_EQ(refused.error().item, (temp_ / name).native());
        EXPECT_EQ(refused.error().message, "Expected a regular, non-symlink audio file");
        EXPECT_EQ(refused.error().advice,
                  "Restore the exact complete source media and retry to a fresh destination; inputs were preserved");
    }
    EXPECT_TRUE(check_source_audio(real, 48'000, false).has_value());

    auto missing = check_source_audio(temp_ / "missing.aif", 48'000, false);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "A file or folder that Porterly needs could not be found");
    // A missing path falls through to the generic not-found problem, with the OS text and error
    // number 2 in detail.
    EXPECT_EQ(missing.error().detail, "No such file or directory (os error 2)");
}

TEST_F(SourceAudio, RequiresTheExactRateAndAPlainEncoding) {
    // The file is at 44,100 while 48,000 is required. The message reports the observed channels
    // and bits and names the required rate.
    auto wrong_rate = check_source_audio(put("a.aif", aiff(2, 1, 24, 44'100, "\x01\x02\x03\x04\x05\x06")), 48'000, true);
    ASSERT_FALSE(wrong_rate.has_value());
    EXPECT_EQ(wrong_rate.error().operation, "check source audio format");
    EXPECT_EQ(wrong_rate.error().message,
              "Observed 2 channels/24 bits; this profile requires 48-kHz mono/stereo PCM16/24/32 AIFF");
    EXPECT_EQ(wrong_rate.error().advice,
              "Your original audio is untouched. Make a new Logic export as a 48 kHz AIFF file. Then try again with a "
              "new folder");

    const std::string sowt = aiff(1, 2, 16, 48'000, "\x01\x02\x03\x04", "sowt");
    // With accept_aifc false the AIFC container is refused outright; with it true the sowt-tagged
    // file passes.
    EXPECT_EQ(refusal(sowt, 48'000, false), "Expected complete uncompressed FORM/AIFF");
    EXPECT_EQ(refusal(sowt, 48'000, true), "accepted");
    EXPECT_EQ(refusal(aiff(1, 2, 16, 44'100, "\x01\x02\x03\x04"), 44'100), "accepted");
    // 48,000.4 is not an exact match and a negative rate is refused, so the stored rate must equal
    // the required one.
    EXPECT_EQ(refusal(aiff(1, 2, 16, 48'000.4, "\x01\x02\x03\x04")),
              "Observed 1 channels/16 bits; this profile requires 48-kHz mono/stereo PCM16/24/32 AIFF");
    EXPECT_EQ(refusal(aiff(1, 2, 16, -48'000.0, "\x01\x02\x03\x04")),
              "Observed 1 channels/16 bits; this profile requires 48-kHz mono/stereo PCM16/24/32 AIFF");
    // A required rate of 0 is never matched, and the message renders it as 0-kHz.
    EXPECT_EQ(refusal(aiff(1, 2, 16, 48'000, "\x01\x02\x03\x04"), 0),
              "Observed 1 channels/16 bits; this profile requires 0-kHz mono/stereo PCM16/24/32 AIFF");
    // The rate named is the one the project needs, not always 48 kHz.
    auto at_44 = check_source_audio(put("b.aif", aiff(1, 2, 16, 48'000, "\x01\x02\x03\x04")), 44'100, true);
    ASSERT_FALSE(at_44.has_value());
    EXPECT_EQ(at_44.error().message,
              "Observed 1 channels/16 bits; this profile requires 44.1-kHz mono/stereo PCM16/24/32 AIFF");
    // 44,100 is written as 44.1 in both the message and the advice.
    EXPECT_EQ(at_44.error().advice,
              "Your original audio is untouched. Make a new Logic export as a 44.1 kHz AIFF file. Then try again with "
              "a new folder");

    const std::string encoding = "This AIFC audio encoding cannot be preserved by the current native-media route";
    // 32-bit float AIFC passes with the tag in either case while its samples are finite. The
    // second fl32 sample, unlike the first, is nonfinite and refused. A float tag on 16-bit
    // samples and the ima4 tag are both unpreservable.
    EXPECT_EQ(refusal(aiff(1, 1, 32, 48'000, le32(0x3F800000u), "FL32")), "accepted");
    EXPECT_EQ(refusal(aiff(1, 2, 32, 48'000, "\x3F\x80\x00\x00\x7F\xC0\x00\x00"s, "fl32")),
              "AIFC contains a nonfinite floating-point audio sample");
    EXPECT_EQ(refusal(aiff(1, 2, 16, 48'000, "\x01\x02\x03\x04", "fl32")), encoding);
    EXPECT_EQ(refusal(aiff(1, 2, 16, 48'000, "\x01\x02\x03\x04", "ima4")), encoding);
}

TEST_F(SourceAudio, OddSoundMayCarryOneZeroPadByteInAifc) {
    // Nine sound bytes is an odd length, which leaves room for one pad byte.
    const std::string nine = "123456789";  // mono 24-bit, 3 frames
    EXPECT_EQ(refusal(aiff(1, 3, 24, 48'000, nine + '\0', "NONE")), "accepted");
    // In AIFC only a single zero pad byte is allowed, and a nonzero one counts as extra data. Two
    // pad bytes, or a pad with accept_aifc false, make the file damaged.
    EXPECT_EQ(refusal(aiff(1, 3, 24, 48'000, nine + '\x01', "NONE")),
              "This AIFF file has extra data after its audio. Restore or repair the source and try again");
    EXPECT_EQ(refusal(aiff(1, 3, 24, 48'000, nine + '\0'), 48'000, false), "This AIFF file is damaged or incomplete");
    EXPECT_EQ(refusal(aiff(1, 3, 24, 48'000, nine + "\0\0"s, "NONE")), "This AIFF file is damaged or incomplete");
}

TEST_F(SourceAudio, RefusesMalformedAndLyingHeadersWithoutWritingAnything) {
    // Valid chunk pieces, reused to build each broken container.
    const std::string comm = chunk_be("COMM", comm_body(1, 2, 16, 48'000));
    const std::string ssnd = chunk_be("SSND", ssnd_body("\x01\x02\x03\x04"));
    const std::string damaged = "This AIFF file is damaged or incomplete";
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    // Cases cover: false sizes (FORM, chunk, frames against sound length), duplicate or missing
    // chunks, COMM of the wrong length for each form, an unsupported SSND block size or offset,
    // and trailing or unpadded bytes. Several reduce to the generic damaged text.
    const Case cases[] = {
        {"FORM size lies", "FORM" + be32(1000) + "AIFF" + comm + ssnd, "Expected complete uncompressed FORM/AIFF"},
        {"not a FORM", "RIFF" + be32(4) + "AIFF", "Expected complete uncompressed FORM/AIFF"},
        {"shorter than a header", "FORM",
         "That file, folder or value could not be used because it is damaged or not what Porterly expected"},
        {"chunk past the end", form("AIFF", comm + "SSND" + be32(0xFFFFFFF0u) + "abcdefgh"), "Truncated AIFF chunk"},
        {"short SSND", form("AIFF", comm + chunk_be("SSND", "abcd")), "Duplicate/truncated SSND"},
        {"two SSND", form("AIFF", comm + ssnd + ssnd), "Duplicate/truncated SSND"},
        {"block size", form("AIFF", comm + chunk_be("SSND", be32(0) + be32(8) + "\x01\x02\x03\x04")),
         "Unsupported sound block/offset"},
        {"data offset past the chunk", form("AIFF", comm + chunk_be("SSND", be32(5) + be32(0) + "\x01\x02\x03\x04")),
         "Unsupported sound block/offset"},
        {"two COMM", form("AIFF", comm + comm + ssnd), "Duplicate/unsupported COMM"},
        {"long AIFF COMM", form("AIFF", chunk_be("COMM", comm_body(1, 2, 16, 48'000) + "xxxx") + ssnd),
         "Duplicate/unsupported COMM"},
        {"short AIFC COMM", form("AIFC", comm + ssnd), "Duplicate/unsupported COMM"},
        {"zero frames", aiff(1, 0, 16, 48'000, ""), "AIFF declares zero audio frames"},
        {"zero channels", aiff(0, 2, 16, 48'000, "\x01\x02\x03\x04"),
         "Observed 0 channels/16 bits; this profile requires 48-kHz mono/stereo PCM16/24/32 AIFF"},
        {"three channels", aiff(3, 1, 16, 48'000, "\x01\x02\x03\x04\x05\x06"),
         "Observed 3 channels/16 bits; this profile requires 48-kHz mono/stereo PCM16/24/32 AIFF"},
        {"trailing bytes", form("AIFF", comm + ssnd + "abc"), damaged},
        {"odd last chunk without pad", form("AIFF", comm + ssnd + chunk_be("ANNO", "abc", false)), damaged},
        {"no COMM", form("AIFF", ssnd), "Missing COMM"},
        {"no SSND", form("AIFF", comm), damaged},
        {"frames beyond the sound", aiff(1, 0xFFFFFFFFu, 32, 48'000, "\x01\x02\x03\x04"), damaged},
        {"sound longer than the frames", aiff(1, 1, 16, 48'000, "\x01\x02\x03\x04"), damaged},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.bytes), c.message) << c.what;
    // A writer that left out the pad byte after an odd chunk in the middle.
    EXPECT_EQ(refusal(form("AIFF", chunk_be("ANNO", "abc", false) + comm + ssnd)), "accepted");
    // No check, refused or accepted, leaves a copy or temporary file behind.
    EXPECT_TRUE(fs::is_empty(temp_.path()));
}

TEST_F(SourceAudio, StopsWhenTheUserCancels) {
    fs::path path = put("take.aif", aiff(1, 2, 16, 48'000, "\x01\x02\x03\x04"));
    std::string outcome = porterly::testing::in_child([&] {
        // The stop is raised before the check starts, so even a small valid file ends as
        // cancelled.
        raise_stop_flag();
        auto inspected = check_source_audio(path, 48'000, false);
        if (inspected.has_value() || inspected.error().code != ProblemCode::cancelled) return std::string("not cancelled");
        return std::string();
    });
    EXPECT_EQ(outcome, "");
}

TEST(ReviewSessionClock, ZeroAndUnlistedRates) {
    // With nullopt any nonzero rate passes, as 96,000 shows; with logic_session_rates it must be
    // in the list.
    EXPECT_TRUE(review_session_clock(48'000, logic_session_rates, "Logic native audio writer").has_value());
    EXPECT_TRUE(review_session_clock(96'000, std::nullopt, "Pro Tools saved session clock").has_value());

    auto zero = review_session_clock(0, std::nullopt, "Pro Tools saved session clock");
    ASSERT_FALSE(zero.has_value());
    EXPECT_EQ(zero.error().operation, "review session clock");
    EXPECT_EQ(zero.error().item, "sample rate");
    EXPECT_EQ(zero.error().message, "The saved sample rate is zero");

    // An unlisted rate is refused under a different operation, with the caller's label as item and
    // the rate in Hz in the message.
    auto unlisted = review_session_clock(96'000, logic_session_rates, "Logic native audio writer");
    ASSERT_FALSE(unlisted.has_value());
    EXPECT_EQ(unlisted.error().operation, "review conversion sample rate");
    EXPECT_EQ(unlisted.error().item, "Logic native audio writer");
    EXPECT_EQ(unlisted.error().message,
              "Porterly cannot convert projects at 96000 Hz yet. Your project is untouched. This is a limit of "
              "Porterly, not of your DAW");
    EXPECT_EQ(unlisted.error().advice,
              "Your project is not changed. No resampling is applied by this command. The original session is "
              "unchanged");
}

}  // namespace
}  // namespace porterly::core
