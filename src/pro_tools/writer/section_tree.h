#pragma once
// The writer's editable form of a session: a tree of sections and raw runs parsed from a plain
// image, with the session index held as entries whose references are section identities until
// the tree is emitted again.

#include <cstdint>
#include <map>
#include <vector>

#include "core/errors/result.h"
#include "pro_tools/document/session_file.h"
#include "pro_tools/document/session_index.h"

namespace porterly::pro_tools {

using ByteRun = Bytes;

// A section (one block; its children cover its whole payload) or a raw run of bytes that begin
// no child block. A section's own bytes are produced again on emission.
struct SectionNode {
    bool is_section = false;
    ByteRun bytes;                     // raw run only
    std::vector<SectionNode> children;  // section only
    std::uint32_t identity = 0;
    std::uint16_t block_type = 0;
    std::uint16_t content_type = 0;

    static SectionNode raw(ByteRun run);
    static SectionNode section(std::uint16_t content_type, std::vector<SectionNode> children,
                               std::uint32_t identity = 0, std::uint16_t block_type = 1);
};

using IdentityMap = std::map<std::uint32_t, std::uint32_t>;

struct WritableSession {
    std::vector<SectionNode> nodes;  // header and pointer run first, then the top level in file order
    std::vector<IndexEntry> index;
    std::uint32_t next_identity = 0;
};

core::Result<std::uint32_t> to_native_address(std::uint64_t value);

core::Result<WritableSession> parse_session_index(const SessionDocument& document);
core::Result<SectionNode> build_section_tree(const SessionDocument& document, const SessionSection& section);

core::Result<SectionNode*> find_root_section(std::vector<SectionNode>& nodes, std::uint16_t content_type);
core::Result<SectionNode*> find_child_section(SectionNode& section, std::uint16_t content_type);
std::vector<SectionNode> collect_child_sections(const SectionNode& section, std::uint16_t content_type);

struct ClonedSection {
    SectionNode section;
    IdentityMap identities;  // old identity -> fresh identity
};
core::Result<ClonedSection> clone_with_fresh_identities(WritableSession& session, const SectionNode& section);
core::Status assign_writer_identities(SectionNode& section, std::uint32_t& counter, IdentityMap& identities);

}  // namespace porterly::pro_tools
