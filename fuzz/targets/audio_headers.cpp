// Links: porterly_core
// WAV and AIFF/AIFC bytes: the header readers and the chunk list.
#include <cstdint>
#include <string_view>

#include "core/media/audio_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    using namespace porterly::core;
    (void)read_wav_header(bytes, 48'000);
    (void)read_audio_samples(bytes, 44'100);
    (void)list_wav_chunks(bytes, {"bext"}, {{13, 20}}, size % 2 == 1);
    return 0;
}
