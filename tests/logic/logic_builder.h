#pragma once
// Hand-built Logic documents for tests.
//
//   ByteBuffer body(40);  put_le(body, 8, 7, 4);            // little-endian fields into a body
//   append_name(body, "Bass");                              // u16 length, UTF-8, pad byte when odd
//   ProjectDataBuilder doc;                                 // header: magic, layout version 2512
//   std::uint64_t at = doc.add("Song", body, {.number = 1}); // returns the chunk's body offset
//   ByteBuffer bytes = doc.bytes();                         // the whole ProjectData
//
//   PlistBuilder plist;                                     // "bplist00" with one dictionary
//   plist.integer("NumberOfTracks", 2).real("BeatsPerMinute", 120.0).boolean("HasProjectFolder", true);
//   ByteBuffer bytes = plist.bytes();                       // offsets and refs 1 byte wide
//
// Event lines: event_line() gives a 16-byte line of the bytes it is given. A bundle on disk (ProjectData,
// MetaData.plist, ProjectInformation.plist) is written by write_bundle().

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "logic/documents/project_data.h"

namespace porterly::logic::testing {

void put_le(ByteBuffer& bytes, std::size_t offset, std::uint64_t value, unsigned width);
void put_bytes(ByteBuffer& bytes, std::size_t offset, std::string_view text);
// Appends a stored name: u16 length, the bytes, and a pad byte when the length is odd.
void append_name(ByteBuffer& bytes, std::string_view name);
ByteBuffer concat(std::initializer_list<ByteBuffer> parts);

struct ChunkFields {
    std::uint16_t class_code = 0;
    std::uint16_t number = 0;
    std::uint32_t id = 0;
    std::uint32_t row_index = 0;  // header offset 18
};

class ProjectDataBuilder {
public:
    explicit ProjectDataBuilder(std::uint16_t layout_version = 2512) : layout_version_(layout_version) {}
    // Adds a chunk with a reading-order tag; returns its body offset in the document.
    std::uint64_t add(std::string_view tag, const ByteBuffer& body, ChunkFields fields = {});
    ByteBuffer bytes() const;
    std::string text() const;  // the same bytes as a string, for writing files

private:
    std::uint16_t layout_version_;
    ByteBuffer chunks_;
};

// A 16-byte event line holding the given (offset, byte) pairs; anything else zero.
ByteBuffer event_line(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes);
ByteBuffer zero_bytes(std::size_t size);

// Audio descriptors and arrangement records, as the audio reader reads them.
struct AudioFileSpec {
    std::string name = "Kick.wav";
    std::string directory = "Audio Files";
    std::uint32_t bytes = 0;
    std::uint32_t frames = 0;
    std::uint32_t rate = 48'000;
    std::uint16_t channels = 1;
    std::uint16_t bits = 24;
};
ByteBuffer audio_file_body(const AudioFileSpec& file);  // "AuFl"
ByteBuffer audio_region_body(std::string_view name, std::uint64_t source_offset, std::uint64_t duration,
                             std::uint64_t region_id);  // "AuRg"
// A "$" record: wide position (units after 0x87000000), 1-based track, file group, region index.
ByteBuffer audio_event_record(std::uint64_t position, std::uint8_t track, std::uint32_t file_group,
                              std::uint32_t region_index, bool muted = false);
// A timing anchor: kind byte 6, A0 at 0, A8 at 8, A12 at 12.
ByteBuffer timing_anchor(std::uint8_t kind, std::int32_t a0, std::uint32_t a8, std::int32_t a12);

class PlistBuilder {
public:
    using Value = std::variant<bool, std::uint64_t, double, std::string>;
    PlistBuilder& boolean(std::string key, bool value);
    PlistBuilder& integer(std::string key, std::uint64_t value);
    PlistBuilder& real(std::string key, double value);
    PlistBuilder& text(std::string key, std::string value);
    // Keys written as big-endian UTF-16 instead of ASCII.
    PlistBuilder& utf16_keys(bool on = true);
    ByteBuffer bytes() const;
    std::string file_text() const;

private:
    std::vector<std::pair<std::string, Value>> entries_;
    bool utf16_keys_ = false;
};

// Writes "Alternatives/000/ProjectData", "Alternatives/000/MetaData.plist" and
// "Resources/ProjectInformation.plist" below `bundle` (created when missing).
void write_bundle(const std::filesystem::path& bundle, const ByteBuffer& project_data, const ByteBuffer& metadata,
                  const ByteBuffer& project_information);

}  // namespace porterly::logic::testing
