/*
 * Tests the audio header readers: read_wav_header, read_audio_samples for WAV and AIFF/AIFC input,
 * list_wav_chunks and read_wav_u32. Inputs are byte strings built with the fixture helpers, and
 * each refusal is identified by its message, with operation and item checked where they tell the
 * readers apart. The tests cover accepted layouts, pad bytes after odd-sized chunks, sample format
 * and rate limits, and one table of malformed or inconsistent headers for each container. A
 * truncation and random mutation sweep requires every input to end in either a value or a refusal.
 */
#include "core/media/audio_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <set>

#include "support/audio_fixtures.h"

namespace porterly::core {
namespace {

using namespace porterly::testing::audio;
using namespace std::string_literals;

// Refusal messages shared by many cases, compared as exact text.
const std::string damaged = "This audio file is damaged or incomplete";
const std::string unusable = "This audio file uses a rate or format Porterly cannot use";

// Turns the outcome into text, "accepted" or the refusal message, so case tables can hold either.
// It also requires every WAV refusal to name "inspect WAV media" and "audio".
std::string wav_refusal(std::string_view bytes, std::uint32_t rate = 48'000) {
    auto view = read_wav_header(bytes, rate);
    if (view.has_value()) return "accepted";
    EXPECT_EQ(view.error().operation, "inspect WAV media");
    EXPECT_EQ(view.error().item, "audio");
    return view.error().message;
}

std::string samples_refusal(std::string_view bytes, std::uint32_t rate = 48'000) {
    auto samples = read_audio_samples(bytes, rate);
    if (samples.has_value()) return "accepted";
    return samples.error().message;
}

// Puts a RIFF size that matches the length, so that the chunk walk itself is tested.
std::string with_true_riff_size(std::string bytes) {
    // The RIFF size excludes the 8-byte "RIFF"+size header, so a 60-byte file gets 52. Cases
    // wrapped in this get past the size check and fail in the chunk walk.
    std::string size = le32(std::uint32_t(bytes.size() - 8));
    bytes.replace(4, 4, size);
    return bytes;
}

TEST(ReadWavHeader, DescribesAValidFileWithoutCopying) {
    std::string data = "\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00"s;
    std::string bytes = wav(1, 2, 48'000, 16, data);
    auto view = read_wav_header(bytes, 48'000);
    ASSERT_TRUE(view.has_value()) << view.error().message;
    EXPECT_EQ(view->frames, 3u);
    EXPECT_EQ(view->channels, 2);
    EXPECT_EQ(view->bits, 16);
    EXPECT_EQ(view->format, 1);
    EXPECT_EQ(view->sample_rate, 48'000u);
    EXPECT_EQ(view->data, data);
    // The view points into the input instead of copying it. The format body starts at 20 (12-byte
    // RIFF header plus an 8-byte chunk header), and the data starts at 44 (20 + 16 format bytes +
    // 8).
    EXPECT_EQ(view->data.data(), bytes.data() + 44);
    EXPECT_EQ(view->format_chunk.data(), bytes.data() + 20);

    // The same valid file is refused as unusable when the caller expects 44,100, so the file's
    // rate must equal the expected rate.
    Problem problem = read_wav_header(bytes, 44'100).error();
    EXPECT_EQ(problem.message, unusable);
    EXPECT_EQ(problem.advice,
              "Your project is not changed. Restore a complete mono/stereo WAV with the reviewed source sample rate and "
              "encoding, then retry; no output was published");
}

TEST(ReadWavHeader, PadBytesAfterOddChunks) {
    std::string fmt = chunk_le("fmt ", fmt_body(1, 1, 48'000, 16));
    std::string data = chunk_le("data", "\x01\x02\x03\x04");
    // The odd 3-byte LIST body is followed by its pad byte by default. The false argument leaves
    // the pad out.
    EXPECT_EQ(wav_refusal(riff(fmt + data + chunk_le("LIST", "abc"))), "accepted");
    // Without the final pad byte the walk ends one byte past the file.
    EXPECT_EQ(wav_refusal(riff(fmt + data + chunk_le("LIST", "abc", false))), damaged);
    // A writer that left out the pad byte in the middle: the next chunk only fits unpadded.
    EXPECT_EQ(wav_refusal(riff(fmt + chunk_le("LIST", "abc", false) + data)), "accepted");
}

TEST(ReadWavHeader, AcceptsOnlyPlainPcmAndFloat) {
    std::string nan_sample = le32(0x7FC00000u);
    EXPECT_EQ(wav_refusal(wav(3, 1, 48'000, 32, le32(0x3F800000u) + nan_sample)), "Nonfinite floating audio sample");
    EXPECT_EQ(wav_refusal(wav(3, 1, 48'000, 32, le32(0xFF800000u))), "Nonfinite floating audio sample");
    EXPECT_EQ(wav_refusal(wav(1, 1, 48'000, 32, le32(0x3F800000u) + nan_sample)), "accepted");
    // Sixteen bytes of 32-bit float stereo and 12 bytes of 24-bit stereo each make two whole
    // frames.
    EXPECT_EQ(wav_refusal(wav(3, 2, 48'000, 32, std::string(16, '\0'))), "accepted");
    EXPECT_EQ(wav_refusal(wav(1, 2, 48'000, 24, std::string(12, '\0'))), "accepted");

    // The extensible tag is refused even for plain 24-bit stereo content.
    std::string extensible = fmt_body(0xFFFE, 2, 48'000, 24) + std::string(24, '\0');
    // The refusal comes from the format tag alone, since the rest of the header is plain 24-bit
    // stereo.
    EXPECT_EQ(wav_refusal(riff(chunk_le("fmt ", extensible) + chunk_le("data", std::string(12, '\0')))), unusable);
}

TEST(ReadWavHeader, RefusesMalformedAndLyingHeaders) {
    std::string fmt16 = fmt_body(1, 1, 48'000, 16);
    std::string fmt = chunk_le("fmt ", fmt16);
    std::string data = chunk_le("data", "\x01\x02\x03\x04");
    // with_fmt swaps in a different format body. patch overwrites bytes at a fixed offset of the
    // body: 8 is the byte rate field and 12 is the block align field.
    auto with_fmt = [&](std::string body) { return riff(chunk_le("fmt ", body) + data); };
    auto patch = [](std::string body, std::size_t at, std::string bytes) { return body.replace(at, bytes.size(), bytes); };

    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
        std::uint32_t rate = 48'000;
    };
    // Container shape errors give "Not RIFF/WAVE" or the damaged message. Chunk walk errors have
    // their own messages. Field values that do not agree with each other give the unusable
    // message. For example, in the partial frame case, 24-bit stereo needs 6-byte frames, but only
    // 4 data bytes are present.
    const Case cases[] = {
        {"empty", "", "Not RIFF/WAVE"},
        {"short", "RIFF\x04\x00\x00\x00WAV", "Not RIFF/WAVE"},
        {"big-endian RIFX", "RIFX" + riff(fmt + data).substr(4), "Not RIFF/WAVE"},
        {"not WAVE", "RIFF\x04\x00\x00\x00AVI ", "Not RIFF/WAVE"},
        {"RIFF size too large", patch(riff(fmt + data), 4, le32(0xFFFFFFF0u)), damaged},
        {"RIFF size too small", patch(riff(fmt + data), 4, le32(4)), damaged},
        {"chunk size past the end", with_true_riff_size(riff(fmt + "data" + le32(1000) + "\x01\x02")),
         "Truncated WAV chunk"},
        {"chunk size at the 32-bit limit", with_true_riff_size(riff(fmt + "data" + le32(0xFFFFFFFFu))),
         "Truncated WAV chunk"},
        {"trailing bytes", riff(fmt + data + "abc"), damaged},
        {"two formats", riff(fmt + fmt + data), "Duplicate WAV format"},
        {"two data chunks", riff(fmt + data + data), "Duplicate WAV data"},
        {"no format", riff(data), "Missing WAV format"},
        {"no data", riff(fmt), "Missing WAV samples"},
        {"short format", with_fmt(fmt16.substr(0, 14)), "Truncated WAV format"},
        {"zero channels", with_fmt(fmt_body(1, 0, 48'000, 16)), unusable},
        {"three channels", with_fmt(fmt_body(1, 3, 48'000, 16)), unusable},
        {"8 bits", with_fmt(fmt_body(1, 1, 48'000, 8)), unusable},
        {"float of 64 bits", with_fmt(fmt_body(3, 1, 48'000, 64)), unusable},
        {"float of 16 bits", with_fmt(fmt_body(3, 1, 48'000, 16)), unusable},
        {"absurd rate", with_fmt(fmt_body(1, 1, 4'000'000'000u, 16)), unusable},
        {"zero expected rate", wav(1, 1, 0, 16, "\x01\x02"), unusable, 0},
        {"lying block align", with_fmt(patch(fmt16, 12, le16(4))), unusable},
        {"zero block align", with_fmt(patch(fmt16, 12, le16(0))), unusable},
        {"lying byte rate", with_fmt(patch(fmt16, 8, le32(1))), unusable},
        {"partial frame", riff(chunk_le("fmt ", fmt_body(1, 2, 48'000, 24)) + chunk_le("data", "\x01\x02\x03\x04")),
         unusable},
    };
    // The case name labels any failure, so a broken table row can be found.
    for (const Case& c : cases) EXPECT_EQ(wav_refusal(c.bytes, c.rate), c.message) << c.what;
}

TEST(ReadAudioSamples, AiffSamplesBecomeLittleEndian) {
    auto plain = read_audio_samples(aiff(1, 2, 16, 48'000, "\x01\x02\x03\x04"), 48'000);
    ASSERT_TRUE(plain.has_value()) << plain.error().message;
    // AIFF stores samples big-endian, so each 16-bit pair is swapped: 01 02 03 04 becomes 02 01 04
    // 03, which is one channel and two frames.
    EXPECT_EQ(plain->samples, "\x02\x01\x04\x03");
    EXPECT_EQ(plain->frames, 2u);
    EXPECT_EQ(plain->channels, 1);
    EXPECT_EQ(plain->bits, 16);
    EXPECT_FALSE(plain->is_float);

    // 24-bit samples reverse each 3-byte group. 32-bit "NONE" samples reverse each 4-byte group.
    // "sowt" data is already little-endian and is kept as is.
    EXPECT_EQ(read_audio_samples(aiff(1, 2, 24, 48'000, "\x01\x02\x03\x04\x05\x06"), 48'000)->samples,
              "\x03\x02\x01\x06\x05\x04");
    EXPECT_EQ(read_audio_samples(aiff(1, 1, 32, 48'000, "\x01\x02\x03\x04", "NONE"), 48'000)->samples,
              "\x04\x03\x02\x01");
    EXPECT_EQ(read_audio_samples(aiff(2, 1, 16, 48'000, "\x01\x02\x03\x04", "sowt"), 48'000)->samples,
              "\x01\x02\x03\x04");

    // A WAV passes through with its data as is.
    auto from_wav = read_audio_samples(wav(3, 1, 48'000, 32, le32(0x3F800000u)), 48'000);
    ASSERT_TRUE(from_wav.has_value());
    EXPECT_TRUE(from_wav->is_float);
    EXPECT_EQ(from_wav->samples, le32(0x3F800000u));
    EXPECT_EQ(read_audio_samples(wav(1, 1, 48'000, 16, "\x01\x02"), 44'100).error().operation, "inspect WAV media");
}

TEST(ReadAudioSamples, RateFormatAndLengthRules) {
    // A stored AIFF rate of 48,000.4 still counts as 48,000. A true 48,000 file is refused against
    // 44,100.
    EXPECT_EQ(samples_refusal(aiff(1, 2, 16, 48'000.4, "\x01\x02\x03\x04")), "accepted");
    EXPECT_EQ(samples_refusal(aiff(1, 2, 16, 48'000, "\x01\x02\x03\x04"), 44'100), unusable);
    // Four bytes cover the 2 frames. One spare byte after them is accepted. Two spare bytes, or
    // one byte too few, are refused as damaged.
    EXPECT_EQ(samples_refusal(aiff(1, 2, 16, 48'000, "\x01\x02\x03\x04" "\x00"s)), "accepted");
    EXPECT_EQ(samples_refusal(aiff(1, 2, 16, 48'000, "\x01\x02\x03\x04" "\x00\x00"s)), damaged);
    EXPECT_EQ(samples_refusal(aiff(1, 2, 16, 48'000, "\x01\x02\x03")), damaged);

    const std::string compressed = "This audio file is compressed, which Porterly cannot read";
    // Compression types other than "NONE" and "sowt" are refused with the compressed message.
    EXPECT_EQ(samples_refusal(aiff(1, 1, 32, 48'000, "\x01\x02\x03\x04", "fl32")), compressed);
    EXPECT_EQ(samples_refusal(aiff(1, 1, 16, 48'000, "\x01\x02", "ima4")), compressed);
    // An AIFC whose COMM has no room for a compression type.
    std::string short_comm = form("AIFC", chunk_be("COMM", comm_body(1, 1, 16, 48'000)) +
                                              chunk_be("SSND", ssnd_body("\x01\x02")));
    // An AIFC whose COMM body stops before the compression type gets the same compressed refusal,
    // not a damaged one.
    EXPECT_EQ(samples_refusal(short_comm), compressed);

    Problem problem = read_audio_samples(aiff(3, 1, 16, 48'000, "\x01\x02\x03\x04\x05\x06"), 48'000).error();
    EXPECT_EQ(problem.operation, "read audio file");
    EXPECT_EQ(problem.item, "audio file");
    EXPECT_EQ(problem.message, unusable);
    EXPECT_EQ(problem.advice,
              "Your project is not changed. Export its audio again as 48 kHz WAV or AIFF without compression, then "
              "retry");
}

TEST(ReadAudioSamples, RefusesMalformedAndLyingAiffHeaders) {
    std::string comm = chunk_be("COMM", comm_body(1, 2, 16, 48'000));
    std::string ssnd = chunk_be("SSND", ssnd_body("\x01\x02\x03\x04"));
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    // Structural faults give the damaged message and impossible field values give the unusable
    // one. A frame count whose bytes would exceed the data (0xFFFFFFFF frames of 4 bytes) counts
    // as damaged.
    const Case cases[] = {
        {"bare FORM", "FORM", damaged},
        {"unknown form type", form("8SVX", comm + ssnd), damaged},
        {"FORM size lies", "FORM" + be32(1000) + "AIFF" + comm + ssnd, damaged},
        {"chunk past the end", form("AIFF", comm + "SSND" + be32(0xFFFFFFFFu) + "abcd"), damaged},
        {"two COMM", form("AIFF", comm + comm + ssnd), damaged},
        {"two SSND", form("AIFF", comm + ssnd + ssnd), damaged},
        {"no COMM", form("AIFF", ssnd), damaged},
        {"no SSND", form("AIFF", comm), damaged},
        {"short COMM", form("AIFF", chunk_be("COMM", comm_body(1, 2, 16, 48'000).substr(0, 16)) + ssnd), damaged},
        {"short SSND", form("AIFF", comm + chunk_be("SSND", "abcd")), damaged},
        {"data offset past the body", form("AIFF", comm + chunk_be("SSND", be32(100) + be32(0) + "abcd")), damaged},
        {"zero frames", aiff(1, 0, 16, 48'000, ""), unusable},
        {"zero channels", aiff(0, 2, 16, 48'000, "\x01\x02\x03\x04"), unusable},
        {"12 bits", aiff(1, 2, 12, 48'000, "\x01\x02\x03\x04"), unusable},
        {"absurd rate", aiff(1, 2, 16, 1e300, "\x01\x02\x03\x04"), unusable},
        {"frames beyond the data", aiff(1, 0xFFFFFFFFu, 32, 48'000, "\x01\x02\x03\x04"), damaged},
    };
    for (const Case& c : cases) EXPECT_EQ(samples_refusal(c.bytes), c.message) << c.what;
}

TEST(AudioReaders, TruncatedAndMutatedInputNeverCrash) {
    const std::string valid_wav = wav(1, 2, 48'000, 16, std::string(40, '\x11')) + std::string();
    const std::string valid_aiff = aiff(2, 5, 24, 48'000, std::string(30, '\x22'), "NONE");
    // The empty skip set keeps every chunk, so list_wav_chunks walks every chunk of the mutated
    // input.
    const std::set<std::string, std::less<>> skipped;

    for (const std::string& valid : {valid_wav, valid_aiff}) {
        ASSERT_TRUE(read_audio_samples(valid, 48'000).has_value());
        // Every proper prefix of a valid file, down to the empty string, must be refused.
        for (std::size_t length = 0; length < valid.size(); ++length) {
            std::string prefix = valid.substr(0, length);
            EXPECT_FALSE(read_audio_samples(prefix, 48'000).has_value()) << length;
            if (length >= 8) {
                // With a container size that matches, the chunk walk meets the cut chunk itself.
                std::string resized = prefix;
                // The container size is rewritten to match the cut length, in the container's own
                // byte order (little-endian for RIFF, big-endian for FORM), so the refusal comes
                // from the cut chunk and not from the size check.
                std::string size = valid.starts_with("RIFF") ? le32(std::uint32_t(length - 8))
                                                             : be32(std::uint32_t(length - 8));
                resized.replace(4, 4, size);
                EXPECT_FALSE(read_audio_samples(resized, 48'000).has_value()) << length;
            }
            (void)list_wav_chunks(prefix, skipped, {}, false);
        }
    }

    // A fixed seed makes all 4000 rounds repeat identically on every run.
    std::mt19937 random(20'240'601);
    for (int round = 0; round < 4000; ++round) {
        std::string bytes = round % 2 == 0 ? valid_wav : valid_aiff;
        // One to four randomly chosen bytes are overwritten with random values.
        int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) bytes[random() % bytes.size()] = static_cast<char>(random() & 0xFF);
        auto samples = read_audio_samples(bytes, 48'000);
        if (samples.has_value()) {
            // Accepted output never holds more sample bytes than the input had.
            EXPECT_LE(samples->samples.size(), bytes.size());
        } else {
            // Every refusal must come from one of the two readers' operations.
            EXPECT_TRUE(samples.error().operation == "read audio file" ||
                        samples.error().operation == "inspect WAV media");
        }
        (void)list_wav_chunks(bytes, skipped, {}, false);
    }
}

TEST(ListWavChunks, ListsKeptChunksWithTheirHeaders) {
    std::string fmt = chunk_le("fmt ", fmt_body(1, 1, 48'000, 16));
    std::string data = chunk_le("data", "\x01\x02\x03");  // odd, with its pad byte
    std::string bytes = riff(fmt + chunk_le("JUNK", "xxxx") + chunk_le("bext", "meta") + data + chunk_le("FLLR", ""));
    // With "bext" in the skip set, the listing holds only the format and data chunks, each with
    // its own 8-byte header and the data chunk's pad byte.
    auto chunks = list_wav_chunks(bytes, {"bext"}, {}, false);
    ASSERT_TRUE(chunks.has_value());
    ASSERT_EQ(chunks->size(), 2u);
    EXPECT_EQ((*chunks)[0], fmt);
    EXPECT_EQ((*chunks)[1], data);

    // Resuming from a padding extent at an odd offset: the pad byte follows an odd size only.
    std::string odd_start = riff("?" + chunk_le("abcd", "xy"));
    // The extent marks byte 12 as padding, and the final true argument lets the walk resume after
    // it at 13.
    auto resumed = list_wav_chunks(odd_start, {}, {{12, 13}}, true);
    ASSERT_TRUE(resumed.has_value()) << resumed.error().message;
    ASSERT_EQ(resumed->size(), 1u);
    EXPECT_EQ((*resumed)[0], chunk_le("abcd", "xy"));
    // Without the extents the stray byte is read as part of a chunk header.
    EXPECT_FALSE(list_wav_chunks(odd_start, {}, {{12, 13}}, false).has_value());
}

TEST(ListWavChunks, RefusesDamagedChunksAndExtentsThatDoNotAdvance) {
    std::string fmt = chunk_le("fmt ", fmt_body(1, 1, 48'000, 16));
    struct Case {
        const char* what;
        std::string bytes;
        PaddingExtents extents;
        std::string message;
    };
    // list_wav_chunks reports structural faults with this message. Only the three stray bytes case
    // still gets the general damaged message.
    const std::string incomplete = "A WAV file in the project is damaged or incomplete";
    // Six leftover bytes hold a chunk id but no full size field. Extents must move the walk
    // forward, so an end before or at the start is refused.
    const Case cases[] = {
        {"three stray bytes", riff(fmt + "abc"), {}, damaged},
        {"no room for the size", riff(fmt + "abcdef"), {}, incomplete},
        {"size past the end", riff(fmt + "data" + le32(100) + "ab"), {}, incomplete},
        {"odd chunk without its pad", riff(fmt + chunk_le("data", "abc", false)), {}, incomplete},
        {"extent pointing back", riff(fmt + fmt), {{36, 12}}, incomplete},
        {"extent standing still", riff(fmt + fmt), {{36, 36}}, incomplete},
    };
    for (const Case& c : cases) {
        auto chunks = list_wav_chunks(c.bytes, {}, c.extents, true);
        ASSERT_FALSE(chunks.has_value()) << c.what;
        EXPECT_EQ(chunks.error().operation, "inspect WAV media") << c.what;
        EXPECT_EQ(chunks.error().item, "playback media") << c.what;
        EXPECT_EQ(chunks.error().message, c.message) << c.what;
    }
}

TEST(ReadWavU32, ReadsInsideTheBytesOnly) {
    std::string bytes = "ab" + le32(0x01020304u);
    // Reads four little-endian bytes starting at offset 2.
    EXPECT_EQ(read_wav_u32(bytes, 2).value(), 0x01020304u);
    // An offset of 3 or 6 would read past the 6 bytes, and 100 is far outside them. The offset
    // just below the uint64 maximum, where adding the four bytes would wrap around, is refused
    // too.
    for (std::uint64_t offset : {std::uint64_t{3}, std::uint64_t{6}, std::uint64_t{100},
                                 std::numeric_limits<std::uint64_t>::max() - 1}) {
        auto value = read_wav_u32(bytes, offset);
        ASSERT_FALSE(value.has_value()) << offset;
        // These refusals name the waveform cache as their item, unlike the WAV header refusals.
        EXPECT_EQ(value.error().item, "waveform cache");
        EXPECT_EQ(value.error().message, damaged);
    }
}

}  // namespace
}  // namespace porterly::core
