#include "pro_tools/stems/clip_audio.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/bytes/sha256.h"
#include "core/media/audio_header.h"
#include "pro_tools/stems/stem_problems.h"

namespace porterly::pro_tools {

namespace {

struct Mapping {
    void* address = nullptr;
    std::size_t size = 0;
    ~Mapping() {
        if (address != nullptr) munmap(address, size);
    }
};

core::Problem refuse_file(const core::AudioFileRef& file, std::string_view message) {
    return refuse_stem_write(file.path.string(), message);
}

core::Result<std::shared_ptr<Mapping>> map_file(const core::AudioFileRef& file) {
    auto cannot_read = [&](int error) {
        return std::unexpected(core::with_io_cause(refuse_file(file, "An audio file could not be read"),
                                                   core::IoError::from_errno(error)));
    };
    int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return cannot_read(errno);
    struct stat status{};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        int error = S_ISREG(status.st_mode) ? errno : EINVAL;
        ::close(fd);
        return cannot_read(error);
    }
    auto mapping = std::make_shared<Mapping>();
    mapping->size = static_cast<std::size_t>(status.st_size);
    if (mapping->size > 0) {
        void* address = mmap(nullptr, mapping->size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (address == MAP_FAILED) {
            int error = errno;
            ::close(fd);
            return cannot_read(error);
        }
        mapping->address = address;
        madvise(address, mapping->size, MADV_SEQUENTIAL);
    }
    ::close(fd);
    return mapping;
}

}  // namespace

core::Result<ClipAudio> load_clip_audio(const core::AudioFileRef& file, std::uint32_t sample_rate,
                                        std::uint16_t expected_channels) {
    std::shared_ptr<Mapping> mapping = TRY(map_file(file));
    const std::string_view bytes(static_cast<const char*>(mapping->address), mapping->size);
    if (core::sha256_hex(bytes) != file.sha256)
        return std::unexpected(refuse_file(file, "An audio file changed after the session was read"));

    ClipAudio audio;
    if (bytes.starts_with("RIFF")) {
        core::WavView wav = TRY(core::read_wav_header(bytes, sample_rate));
        audio.samples = wav.data;
        audio.frames = wav.frames;
        audio.channels = wav.channels;
        audio.bits = wav.bits;
        audio.is_float = wav.format == 3;
        audio.storage = mapping;
    } else {
        auto decoded = std::make_shared<core::AudioSamples>(TRY(core::read_audio_samples(bytes, sample_rate)));
        audio.samples = decoded->samples;
        audio.frames = decoded->frames;
        audio.channels = decoded->channels;
        audio.bits = decoded->bits;
        audio.is_float = decoded->is_float;
        audio.storage = decoded;
    }
    const bool readable_format = audio.is_float ? audio.bits == 32 : (audio.bits == 16 || audio.bits == 24 || audio.bits == 32);
    const std::uint64_t needed = audio.frames * audio.channels * (audio.bits / 8u);
    if (audio.channels != expected_channels || audio.frames != file.frames || !readable_format ||
        audio.samples.size() < needed)
        return std::unexpected(refuse_file(file, "An audio file does not match what was read from the session"));
    return audio;
}

double read_clip_sample(const ClipAudio& audio, std::uint64_t frame, std::uint16_t channel) {
    const unsigned width = audio.bits / 8u;
    const char* at = audio.samples.data() + (frame * audio.channels + channel) * width;
    std::uint32_t raw = 0;
    for (unsigned i = 0; i < width; ++i) raw |= std::uint32_t{static_cast<unsigned char>(at[i])} << (8 * i);
    if (audio.is_float) return std::bit_cast<float>(raw);
    const unsigned shift = 32 - audio.bits;
    const auto value = static_cast<std::int32_t>(raw << shift) >> shift;
    return static_cast<double>(value) / static_cast<double>(std::uint64_t{1} << (audio.bits - 1));
}

}  // namespace porterly::pro_tools
