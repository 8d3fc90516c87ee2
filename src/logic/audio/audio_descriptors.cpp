/*
 * Reads the audio region ("AuRg") and audio file ("AuFl") descriptors of a parsed ProjectData
 * document into maps keyed the way arrangement records refer to them. Regions are keyed by chunk
 * number and id, files by chunk number alone, and a repeated key in either map is refused. Fields
 * are read at fixed offsets with bounds-checked reads, so a short chunk yields a Problem instead
 * of a read past its end. File names are UTF-16 little-endian; folder names are zero-terminated
 * UTF-8.
 */
#include "logic/audio/audio_descriptors.h"

#include <algorithm>

#include "logic/documents/text_fields.h"

namespace porterly::logic {

// The folder name is the UTF-8 text before the first zero byte of the field; a field with no zero
// byte is refused.
core::Result<std::string> read_media_location_name(Bytes field, std::string_view file_name) {
    constexpr std::string_view operation = "read Logic source media location";
    constexpr std::string_view advice =
        "Keep your original. Restore a complete saved copy of the project. Porterly could not read where its audio "
        "files are. Choosing another output folder will not fix this";
    auto zero = std::find(field.begin(), field.end(), std::uint8_t{0});
    if (zero == field.end())
        return std::unexpected(core::refuse(operation, file_name, "The saved directory field has no terminator", advice));
    // Only the bytes before the terminator are decoded; whatever follows it is ignored.
    auto text = decode_utf8(field.first(static_cast<std::size_t>(zero - field.begin())));
    if (!text)
        return std::unexpected(
            core::refuse(operation, file_name, "A folder name in the saved project cannot be read", advice));
    return std::move(*text);
}

}  // namespace porterly::logic

namespace porterly::logic::audio {

namespace {
constexpr std::string_view source_media_operation = "read Logic source media";

core::Problem refuse_source_media(std::string_view name, std::string_view message, std::string_view advice) {
    return core::refuse(source_media_operation, name, message, advice);
}

core::Result<RegionDescriptor> read_region(const ProjectDataChunk& chunk) {
    RegionDescriptor region;
    // Offsets 6, 22 and 42 each hold an 8-byte little-endian value; the name's byte length is a
    // 2-byte count at 74 and its UTF-8 bytes start at 76.
    region.source_offset = TRY(read_le_uint(chunk.body, 6, 8));
    region.duration = TRY(read_le_uint(chunk.body, 22, 8));
    region.region_id = TRY(read_le_uint(chunk.body, 42, 8));
    std::uint64_t length = TRY(read_le_uint(chunk.body, 74, 2));
    Bytes name = TRY(checked_byte_range(chunk.body, 76, length));
    auto text = decode_utf8(name);
    if (!text) return std::unexpected(refuse_native_audio(chunk.body_offset, text.error()));
    region.name = std::move(*text);
    return region;
}

core::Result<NativeFile> read_file(const ProjectDataChunk& chunk) {
    // The count at offset 8 is in UTF-16 units, doubled to bytes; every later field is addressed
    // relative to n, so a 5-character name gives n = 10 and puts the magic at bytes 20..23.
    const std::uint64_t n = 2 * TRY(read_le_uint(chunk.body, 8, 2));
    Bytes name = TRY(checked_byte_range(chunk.body, 10, n));
    auto text = decode_utf16(name, Endian::little);
    if (!text) return std::unexpected(refuse_native_audio(chunk.body_offset, text.error()));
    Bytes magic = TRY(checked_byte_range(chunk.body, n + 10, 4));
    // Without the "LFUA" marker right after the name the chunk lacks the layout read below, so it
    // is refused.
    if (as_text(magic) != "LFUA")
        return std::unexpected(refuse_native_audio(chunk.body_offset, "Native audio file descriptor magic absent"));
    NativeFile file;
    file.name = std::move(*text);
    // The folder field is 256 bytes starting at n + 148.
    Bytes directory = TRY(checked_byte_range(chunk.body, n + 148, 256));
    file.directory = TRY(read_media_location_name(directory, file.name));
    file.bytes = TRY(read_le_uint(chunk.body, n + 416, 4));
    file.frames = TRY(read_le_uint(chunk.body, n + 478, 4));
    file.rate = TRY(read_le_uint(chunk.body, n + 486, 4));
    file.channels = static_cast<std::uint16_t>(TRY(read_le_uint(chunk.body, n + 490, 2)));
    file.bits = static_cast<std::uint16_t>(TRY(read_le_uint(chunk.body, n + 492, 2)));
    if (file.name.empty() || file.name.find_first_of("/\\") != std::string::npos)
        return std::unexpected(refuse_source_media(
            file.name, "The saved media filename is empty or contains directory separators",
            "Keep the original. Save a separate complete project copy in Logic and review the media name before "
            "retrying"));
    return file;
}
}  // namespace

core::Result<AudioDescriptors> read_audio_descriptors(std::span<const ProjectDataChunk> chunks) {
    AudioDescriptors descriptors;
    for (const ProjectDataChunk& chunk : chunks) {
        if (chunk.has_tag("AuRg")) {
            RegionDescriptor region = TRY(read_region(chunk));
            // emplace fails on a repeated (number, id), which is refused rather than letting the
            // first descriptor win.
            if (!descriptors.regions.emplace(std::pair{chunk.number, chunk.id}, std::move(region)).second)
                return std::unexpected(refuse_native_audio(chunk.body_offset, "Duplicate region key"));
        } else if (chunk.has_tag("AuFl")) {
            NativeFile file = TRY(read_file(chunk));
            // The name is copied before the move so the refusal can still cite it.
            std::string name = file.name;
            if (!descriptors.files.emplace(chunk.number, std::move(file)).second)
                return std::unexpected(refuse_source_media(
                    name, "Multiple saved media descriptors use the same source identity",
                    "Keep the original. Save a separate complete project copy in Logic and retry; the reader cannot "
                    "safely choose between conflicting media references"));
        }
    }
    return descriptors;
}

}  // namespace porterly::logic::audio
