#pragma once
// Whether an audio file longer than its saved descriptor says differs only by the trailing
// chunks Logic itself appends (overview and waveform data). Internal to the media collection.

#include <cstdint>

#include "core/bytes/byte_source.h"

namespace porterly::logic::media {

// `aiff`: the file starts with "FORM". Reads chunk headers only.
bool differs_only_by_trailing_chunks(core::ByteSource& file, bool aiff, std::uint64_t recorded_bytes);

}  // namespace porterly::logic::media
