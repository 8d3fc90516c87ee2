/*
 * Scans a block's payload one nesting level deep for child blocks, and builds typed lookups on top
 * of that scan. all_child_blocks walks a byte range. It jumps past each block it recognises and
 * moves one byte wherever no block starts. collect_child_blocks runs that walk after a prefix of
 * the section's own fields and keeps one content type. read_list_section and single_child add
 * count rules on top of that. Every result holds absolute offsets into the same plain image.
 */
#include "pro_tools/document/child_blocks.h"

#include <limits>

namespace porterly::pro_tools {

// Nested blocks are never visited, because the walk jumps from each child straight to its end. A
// decode error inside read_block_header aborts the whole walk, while a position where no valid
// block starts just advances by one byte.
core::Result<std::vector<SessionSection>> all_child_blocks(ByteView image, std::uint64_t start, std::uint64_t end) {
    std::vector<SessionSection> children;
    for (std::uint64_t i = start; i < end;) {
        const auto child = TRY(read_block_header(image, i, end));
        if (child) {
            children.push_back(*child);
            i = child->end;
        } else {
            ++i;
        }
    }
    return children;
}

core::Result<std::vector<SessionSection>> collect_child_blocks(ByteView image, const SessionSection& section,
                                                               std::uint64_t prefix, std::uint16_t content_type) {
    // The check comes before the addition, so payload_start + prefix cannot wrap around.
    if (section.payload_start > std::numeric_limits<std::uint64_t>::max() - prefix) {
        return std::unexpected(refuse_session_offset(section.start, "Prefix overflow"));
    }
    const std::uint64_t from = section.payload_start + prefix;
    // A prefix that reaches exactly the section end is allowed and gives an empty list.
    if (from > section.end) return std::unexpected(refuse_session_offset(section.start, "Section prefix is truncated"));
    std::vector<SessionSection> children = TRY(all_child_blocks(image, from, section.end));
    // Filtering happens after the walk. Blocks of other types therefore still decide where the
    // walk jumps, and bytes inside them are never taken for a child of the wanted type.
    std::erase_if(children, [&](const SessionSection& child) { return child.content_type != content_type; });
    return children;
}

core::Result<std::vector<SessionSection>> read_list_section(const SessionDocument& document,
                                                            std::uint16_t list_type, std::uint16_t entry_type) {
    const SessionSection list = TRY(unique_section(document.sections, list_type));
    // The prefix check of the walk keeps the count inside the list's own payload.
    std::vector<SessionSection> entries = TRY(collect_child_blocks(document.image, list, 4, entry_type));
    // The declared count is the u32 at the list's payload start, and it must equal the number of
    // entries found after it.
    const std::uint64_t declared = TRY(decode_session_field(document.image, list.payload_start, 4));
    if (entries.size() != declared) {
        return std::unexpected(
            refuse_reading_session("the Pro Tools session file", "Declared and observed session content counts disagree"));
    }
    return entries;
}

core::Result<SessionSection> single_child(const SessionDocument& document, const SessionSection& section,
                                          std::uint16_t content_type) {
    const auto children = TRY(collect_child_blocks(document.image, section, 0, content_type));
    // No match and two or more matches both give the same refusal, whatever content type the
    // caller asked for.
    if (children.size() != 1) {
        return std::unexpected(refuse_reading_session(
            "the Pro Tools session file", "Track binding is missing or ambiguous; no alternate playlist was substituted"));
    }
    return children.front();
}

}  // namespace porterly::pro_tools
