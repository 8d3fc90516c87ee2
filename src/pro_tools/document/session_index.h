#pragma once
// The session index: the payload of the one top-level block of content type 0x0002. Readers
// only check where it is (open_session_document); the writer parses it, rebuilds its section
// references and writes it again.

#include <cstdint>
#include <vector>

#include "pro_tools/document/session_file.h"

namespace porterly::pro_tools {

inline constexpr std::uint32_t no_section_reference = 0xFFFFFFFF;

// One 11-byte record; stored as content_type (u16), section (u32), flag (u8), value (u32).
struct IndexRecord {
    std::uint32_t section = no_section_reference;  // a block's "Z" offset, or none
    std::uint32_t value = 0;
    std::uint16_t content_type = 0;
    std::uint8_t flag = 0;
    bool operator==(const IndexRecord&) const = default;
};

struct IndexEntry {
    std::vector<IndexRecord> records;
    std::vector<std::vector<std::uint32_t>> groups;  // pointer groups of section references
    bool operator==(const IndexEntry&) const = default;
};

// The whole payload must parse exactly to its end.
core::Result<std::vector<IndexEntry>> read_session_index(ByteView payload);
// The index of an opened document.
core::Result<std::vector<IndexEntry>> read_session_index(const SessionDocument& document);
// The payload bytes of the entries; counts beyond the stored widths are refused.
core::Result<Bytes> emit_session_index(const std::vector<IndexEntry>& entries);

}  // namespace porterly::pro_tools
