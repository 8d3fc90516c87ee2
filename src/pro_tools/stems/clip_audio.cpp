/*
 * Loads one audio file a clip renders from and reads its samples back as doubles. load_clip_audio
 * reads the whole file and compares its SHA-256 with the digest stored in the AudioFileRef. It
 * then either views a RIFF file's data in place or decodes any other file into its own
 * AudioSamples buffer, and the returned ClipAudio keeps a shared pointer to whichever buffer its
 * sample view lies in. Before returning it checks channels, frame count, sample format and data
 * length, and sample_format and read_clip_sample rely on those checks without repeating them.
 */
#include "pro_tools/stems/clip_audio.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/bytes/sha256.h"
#include "core/media/audio_header.h"
#include "platform/file_descriptor.h"
#include "pro_tools/stems/stem_problems.h"

namespace porterly::pro_tools {

namespace {

// Every refusal names the file by its path as a string.
core::Problem refuse_file(const core::AudioFileRef& file, std::string_view message) {
    return refuse_stem_write(file.path.string(), message);
}

// The whole file, read into memory; a file that changes size while it is read is not read.
core::Result<std::shared_ptr<std::string>> read_whole(const core::AudioFileRef& file) {
    // Each failure carries the OS error as its cause; EINVAL is used for a file that is not
    // regular and EIO for a file that ends early.
    auto cannot_read = [&](int error) {
        return std::unexpected(core::with_io_cause(refuse_file(file, "An audio file could not be read"),
                                                   core::IoError::from_errno(error)));
    };
    // O_NONBLOCK keeps the open from waiting on a FIFO, which fstat below then turns away as not a
    // regular file.
    platform::FileDescriptor fd(::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return cannot_read(errno);
    struct stat status{};
    if (fstat(fd.get(), &status) != 0) return cannot_read(errno);
    if (!S_ISREG(status.st_mode)) return cannot_read(EINVAL);
    auto bytes = std::make_shared<std::string>();
    // The buffer is sized once from st_size, so only that many bytes are read; an empty file gives
    // an empty buffer and skips the loop.
    bytes->resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t got = ::read(fd.get(), bytes->data() + done, bytes->size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return cannot_read(errno);
        if (got == 0) return cannot_read(EIO);  // the file shrank while it was read
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

}  // namespace

core::Result<ClipAudio> load_clip_audio(const core::AudioFileRef& file, std::uint32_t sample_rate,
                                        std::uint16_t expected_channels) {
    std::shared_ptr<std::string> bytes = TRY(read_whole(file));
    // The digest is taken over the same bytes that are decoded below, so a file edited since the
    // session was read is refused rather than rendered.
    if (core::sha256_hex(*bytes) != file.sha256)
        return std::unexpected(refuse_file(file, "An audio file changed after the session was read"));

    ClipAudio audio;
    // A RIFF file's samples stay in the read buffer: the view points into bytes, and storage holds
    // that buffer alive.
    if (bytes->starts_with("RIFF")) {
        auto header = core::read_wav_header(*bytes, sample_rate);
        if (!header) return std::unexpected(core::naming_wav_file(std::move(header).error(), file.path.native()));
        core::WavView wav = *header;
        audio.samples = wav.data;
        audio.frames = wav.frames;
        audio.channels = wav.channels;
        audio.bits = wav.bits;
        // Format code 3 in a WAV fmt chunk is IEEE float.
        audio.is_float = wav.format == 3;
        audio.storage = bytes;
    } else {
        // Other files are decoded into a separate buffer, and storage holds that decoded buffer
        // rather than the raw bytes.
        auto decoded = std::make_shared<core::AudioSamples>(TRY(core::read_audio_samples(*bytes, sample_rate)));
        audio.samples = decoded->samples;
        audio.frames = decoded->frames;
        audio.channels = decoded->channels;
        audio.bits = decoded->bits;
        audio.is_float = decoded->is_float;
        audio.storage = decoded;
    }
    // Float data is accepted only at 32 bits and integer data at 16, 24 or 32, the four cases
    // sample_format maps.
    const bool readable_format = audio.is_float ? audio.bits == 32 : (audio.bits == 16 || audio.bits == 24 || audio.bits == 32);
    // Example: 1000 stereo 24-bit frames need 1000 × 2 × 3 = 6000 bytes; a shorter view is
    // refused, a longer one accepted.
    const std::uint64_t needed = audio.frames * audio.channels * (audio.bits / 8u);
    if (audio.channels != expected_channels || audio.frames != file.frames || !readable_format ||
        audio.samples.size() < needed)
        return std::unexpected(refuse_file(file, "An audio file does not match what was read from the session"));
    return audio;
}

SampleFormat sample_format(const ClipAudio& audio) {
    if (audio.is_float) return SampleFormat::float32;
    // Any integer width other than 16 or 24 maps to int32; load_clip_audio has already refused
    // widths other than 32.
    return audio.bits == 16 ? SampleFormat::int16 : audio.bits == 24 ? SampleFormat::int24 : SampleFormat::int32;
}

double read_clip_sample(const ClipAudio& audio, std::uint64_t frame, std::uint16_t channel) {
    // Example: frame 10, channel 1 of a stereo file gives index 21, which sample_at scales by the
    // sample width in bytes.
    const std::uint64_t index = frame * audio.channels + channel;
    switch (sample_format(audio)) {
        case SampleFormat::int16: return sample_at<SampleFormat::int16>(audio.samples.data(), index);
        case SampleFormat::int24: return sample_at<SampleFormat::int24>(audio.samples.data(), index);
        case SampleFormat::int32: return sample_at<SampleFormat::int32>(audio.samples.data(), index);
        // float32 breaks out of the switch, so every path ends in a return.
        case SampleFormat::float32: break;
    }
    return sample_at<SampleFormat::float32>(audio.samples.data(), index);
}

}  // namespace porterly::pro_tools
