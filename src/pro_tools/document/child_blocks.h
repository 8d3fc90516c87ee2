#pragma once
// Walks inside a block's payload: the child blocks after a prefix of the block's own fields,
// the counted list sections, and the "exactly one child" rule of the comp layout.

#include <cstdint>
#include <vector>

#include "pro_tools/document/session_file.h"

namespace porterly::pro_tools {

// The children of `content_type` in the section's payload after `prefix` bytes, in order. After
// a block (of any type) the scan continues at its end; where no block starts it moves one byte.
core::Result<std::vector<SessionSection>> collect_child_blocks(ByteView image, const SessionSection& section,
                                                               std::uint64_t prefix, std::uint16_t content_type);
// Every block between two offsets, of any content type, one level only.
core::Result<std::vector<SessionSection>> all_child_blocks(ByteView image, std::uint64_t start, std::uint64_t end);

// The entries of a counted list: the unique top-level block of `list_type` holds a u32 count
// and then that many children of `entry_type`.
core::Result<std::vector<SessionSection>> read_list_section(const SessionDocument& document,
                                                            std::uint16_t list_type, std::uint16_t entry_type);

// The one child of `content_type`, searched from the payload start.
core::Result<SessionSection> single_child(const SessionDocument& document, const SessionSection& section,
                                          std::uint16_t content_type);

}  // namespace porterly::pro_tools
