/*
 * Turns a parsed session document into a mutable tree of section nodes and raw byte runs. Bytes
 * outside block headers are kept verbatim as raw runs, in image order. Each block becomes a
 * section whose payload is scanned recursively for nested blocks. Lookups by content type require
 * a unique match, and clones are renumbered from the session's next identity, which starts at the
 * image size.
 */
#include "pro_tools/writer/section_tree.h"

#include "core/errors/refusals.h"

namespace porterly::pro_tools {

namespace {


std::span<const std::uint8_t> image_range(const SessionDocument& document, std::uint64_t from, std::uint64_t to) {
    return std::span<const std::uint8_t>(document.image).subspan(from, to - from);
}

// Empty ranges add nothing, so adjacent blocks have no empty run between them.
void append_raw(std::vector<SectionNode>& nodes, std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) nodes.push_back(SectionNode::raw(ByteRun(bytes.begin(), bytes.end())));
}

// Scans only the given level and ignores raw runs; it refuses on a second match even after a first
// was found.
core::Result<SectionNode*> find_unique(std::vector<SectionNode>& nodes, std::uint16_t content_type,
                                       std::string_view missing, std::string_view ambiguous) {
    SectionNode* found = nullptr;
    for (SectionNode& node : nodes) {
        if (!node.is_section || node.content_type != content_type) continue;
        if (found != nullptr) return std::unexpected(core::refuse_pro_tools_creation("the Pro Tools session file", ambiguous));
        found = &node;
    }
    if (found == nullptr) return std::unexpected(core::refuse_pro_tools_creation("the Pro Tools session file", missing));
    return found;
}

}  // namespace

SectionNode SectionNode::raw(ByteRun run) {
    SectionNode node;
    node.bytes = std::move(run);
    return node;
}

SectionNode SectionNode::section(std::uint16_t content_type, std::vector<SectionNode> children, std::uint32_t identity,
                                 std::uint16_t block_type) {
    SectionNode node;
    node.is_section = true;
    node.children = std::move(children);
    node.identity = identity;
    node.block_type = block_type;
    node.content_type = content_type;
    return node;
}

// Identities and offsets are stored as u32, so larger values refuse.
core::Result<std::uint32_t> to_native_address(std::uint64_t value) {
    if (value > 0xFFFFFFFFu)
        return std::unexpected(
            core::refuse_pro_tools_creation("native project writer", "The project exceeds the native address capacity"));
    return static_cast<std::uint32_t>(value);
}

// The node's identity starts as the block's offset in the image. The payload is scanned byte by
// byte: where no block header is read, the scan moves one byte on, and a found block is built
// recursively and then skipped whole. A payload of raw(3), block, raw(2) gives those three
// children.
core::Result<SectionNode> build_section_tree(const SessionDocument& document, const SessionSection& section) {
    std::uint32_t identity = TRY(to_native_address(section.start));
    // The block type is the 2 bytes that follow the block's first byte.
    auto block_type = static_cast<std::uint16_t>(TRY(decode_session_field(document.image, section.start + 1, 2)));
    SectionNode node = SectionNode::section(section.content_type, {}, identity, block_type);
    std::uint64_t run_start = section.payload_start;
    std::uint64_t i = section.payload_start;
    while (i < section.end) {
        std::optional<SessionSection> child = TRY(read_block_header(document.image, i, section.end));
        if (!child) {
            ++i;
            continue;
        }
        append_raw(node.children, image_range(document, run_start, i));
        node.children.push_back(TRY(build_section_tree(document, *child)));
        i = child->end;
        run_start = i;
    }
    append_raw(node.children, image_range(document, run_start, section.end));
    return node;
}

core::Result<WritableSession> parse_session_index(const SessionDocument& document) {
    WritableSession session;
    append_raw(session.nodes, image_range(document, 0, first_block_offset));
    std::uint64_t previous_end = first_block_offset;
    for (const SessionSection& section : document.sections) {
        append_raw(session.nodes, image_range(document, previous_end, section.start));
        SectionNode node = TRY(build_section_tree(document, section));
        if (section.content_type == session_index_type) {
            // The index payload holds references, never blocks, whatever its bytes look like.
            node.children.clear();
            node.children.push_back(
                SectionNode::raw(ByteRun(document.image.begin() + static_cast<std::ptrdiff_t>(section.payload_start),
                                         document.image.begin() + static_cast<std::ptrdiff_t>(section.end))));
        }
        session.nodes.push_back(std::move(node));
        previous_end = section.end;
    }
    append_raw(session.nodes, image_range(document, previous_end, document.image.size()));

    // The index section must be unique, and its payload is parsed into session.index.
    SessionSection index = TRY(unique_section(document.sections, session_index_type));
    session.index = TRY(read_session_index(image_range(document, index.payload_start, index.end)));
    // Original identities are block offsets below the image size, so identities handed out from
    // here on can't collide with them.
    session.next_identity = TRY(to_native_address(document.image.size()));
    return session;
}

core::Result<SectionNode*> find_root_section(std::vector<SectionNode>& nodes, std::uint16_t content_type) {
    return find_unique(nodes, content_type, "A required native root is missing",
                             "The native root identity is ambiguous");
}

core::Result<SectionNode*> find_child_section(SectionNode& section, std::uint16_t content_type) {
    return find_unique(section.children, content_type, "A required native section is missing",
                             "The native section identity is ambiguous");
}

std::vector<SectionNode> collect_child_sections(const SectionNode& section, std::uint16_t content_type) {
    std::vector<SectionNode> found;
    for (const SectionNode& child : section.children)
        if (child.is_section && child.content_type == content_type) found.push_back(child);
    return found;
}

// Numbers in pre-order: the section takes the counter, then its child sections follow in order,
// each advancing the shared counter. identities maps old to new identity, and a repeated old
// identity keeps only its last mapping. Refuses once the counter reaches the u32 maximum.
core::Status assign_writer_identities(SectionNode& section, std::uint32_t& counter, IdentityMap& identities) {
    if (counter == 0xFFFFFFFFu)
        return std::unexpected(
            core::refuse_pro_tools_creation("native project writer", "Section identity capacity was exceeded"));
    identities[section.identity] = counter;
    section.identity = counter++;
    for (SectionNode& child : section.children)
        if (child.is_section) TRY(assign_writer_identities(child, counter, identities));
    return {};
}

// Renumbers a copy, leaving the prototype untouched, and advances session.next_identity by the
// number of sections cloned.
core::Result<ClonedSection> clone_with_fresh_identities(WritableSession& session, const SectionNode& section) {
    ClonedSection cloned{section, {}};
    TRY(assign_writer_identities(cloned.section, session.next_identity, cloned.identities));
    return cloned;
}

}  // namespace porterly::pro_tools
