#pragma once
// The document layer of a Pro Tools session (".ptx"): a 20-byte header, then a body of nested
// "Z" blocks stored under an XOR layer. Opening a session checks the header, removes the layer
// into a plain image (every byte at its file offset), lists the top-level blocks and checks the
// pointer to the session index. Every reader and the writer work on that image through the
// primitives here; none of them opens files or keeps state.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes/byte_order.h"
#include "core/text/utf8.h"
#include "core/errors/result.h"

namespace porterly::pro_tools {

using ByteView = core::ByteView;
using Bytes = std::vector<std::uint8_t>;

inline ByteView byte_view(std::string_view bytes) { return core::as_bytes(bytes); }
inline std::string_view char_view(ByteView bytes) { return core::as_text(bytes); }

inline constexpr std::size_t session_header_size = 20;
// The index pointer block at offset 20 ends here; the top-level blocks follow.
inline constexpr std::uint64_t first_block_offset = 31;
inline constexpr std::uint16_t session_index_type = 0x0002;

// One block as the readers hold it. Offsets are absolute in the plain image.
struct SessionSection {
    std::uint64_t payload_start = 0;  // start + 9
    std::uint64_t end = 0;            // start + 7 + length
    std::uint64_t start = 0;          // the "Z" byte; problems about a section name this offset
    std::uint16_t content_type = 0;
    bool operator==(const SessionSection&) const = default;
};

struct SessionDocument {
    Bytes image;                           // the file with the XOR layer removed from offset 20 on
    std::vector<SessionSection> sections;  // top-level blocks in file order
};

// The header checked; a copy with the XOR layer removed. Applied to a plain image it gives the
// stored form again (the layer is its own inverse).
core::Result<Bytes> check_session_header(ByteView file);
core::Result<SessionDocument> open_session_document(ByteView file);

// The block that starts at `offset` and ends within `limit`, or nothing when no block starts
// there (wrong marker, type above 255, length below 2 or running past the limit).
core::Result<std::optional<SessionSection>> read_block_header(ByteView image, std::uint64_t offset,
                                                              std::uint64_t limit);

// `width` (1 to 8) bytes at `offset`, least significant first.
core::Result<std::uint64_t> decode_session_field(ByteView bytes, std::uint64_t offset, unsigned width);

struct SessionName {
    std::string text;
    std::uint64_t consumed = 0;  // 4 + the byte count: where the next field or first child begins
};
// The u32-counted UTF-8 name at the start of the section's payload.
core::Result<SessionName> decode_track_name(ByteView image, const SessionSection& section);
// The same, for a name at `offset` inside `bytes`; problems name `item`.
core::Result<SessionName> decode_name_at(ByteView bytes, std::uint64_t offset, std::string_view item);

// The one top-level section of the content type.
core::Result<SessionSection> unique_section(std::span<const SessionSection> sections, std::uint16_t content_type);
// Every top-level section of the content type, in file order.
std::vector<SessionSection> sections_of_type(std::span<const SessionSection> sections, std::uint16_t content_type);

// The payload: from payload_start up to end.
ByteView session_bytes_range(ByteView image, const SessionSection& section);

// A character below U+0020 or from U+007F to U+009F (the text must be UTF-8).
bool has_control_characters(std::string_view text);
inline bool is_utf8(ByteView bytes) { return core::is_utf8(char_view(bytes)); }

// The "read Pro Tools session" problems every Pro Tools reader gives.
inline constexpr std::string_view read_session_operation = "read Pro Tools session";
inline constexpr std::string_view read_session_advice =
    "Keep the original session. Choose a complete saved copy and retry; if this layout is still refused, retain "
    "the diagnostic report. No conversion was created";

core::Problem refuse_reading_session(std::string_view item, std::string_view message);
// The item is written in decimal.
core::Problem refuse_session_offset(std::uint64_t offset, std::string_view message);
// The message is another problem's message (its detail is kept).
core::Problem refuse_reading_session_cause(std::string_view item, const core::Problem& cause);
core::Status refuse_reading_session_unless(bool condition, std::string_view item, std::string_view message);

}  // namespace porterly::pro_tools
