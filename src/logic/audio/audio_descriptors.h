#pragma once
// The "AuRg" region and "AuFl" file descriptors of a ProjectData document. Internal to the
// audio reader.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/errors/result.h"
#include "logic/audio/native_audio.h"

namespace porterly::logic::audio {

struct RegionDescriptor {
    std::string name;
    std::uint64_t source_offset = 0;
    std::uint64_t duration = 0;
    std::uint64_t region_id = 0;
};

struct AudioDescriptors {
    std::map<std::pair<std::uint64_t, std::uint64_t>, RegionDescriptor> regions;  // by (number, id)
    std::map<std::uint64_t, NativeFile> files;                                     // by number
};

core::Result<AudioDescriptors> read_audio_descriptors(std::span<const ProjectDataChunk> chunks);

}  // namespace porterly::logic::audio
