/*
 * Turns the writer's section tree into a finished session image. A section becomes a nine-byte
 * block header followed by its children, and its length is patched once the children are written.
 * Raw runs are copied as they stand. assemble_session_image first emits the tree with a same-size
 * placeholder index so that every block's offset is known. It then rewrites the index's section
 * identities into those offsets, overwrites the placeholder in place and stores the index offset
 * in the header. Finally check_session_header and open_session_document, run in that order, decide
 * whether the call succeeds.
 */
#include "pro_tools/writer/session_emit.h"

#include <string>

#include "core/errors/refusals.h"
#include "pro_tools/writer/native_bytes.h"

namespace porterly::pro_tools {

namespace {

// Fixed position in the image where the index block's offset is written as a u32.
constexpr std::size_t index_pointer_offset = 27;

core::Problem refuse_writer(std::string_view message) {
    return core::refuse_pro_tools_creation("native project writer", message);
}

// Writes one node recursively and records each section's identity against the offset of its 'Z'.
// Example: a section at offset 100 whose children total 20 bytes covers 100..128 and gets length
// 128 - 100 - 7 = 22, which counts the content type and the children but not the first seven
// header bytes.
core::Status emit_node(const SectionNode& node, ByteRun& output, IdentityMap& offsets) {
    if (!node.is_section) {
        output.insert(output.end(), node.bytes.begin(), node.bytes.end());
        return {};
    }
    // Block offsets are kept as u32, and a failure from to_native_address stops the emission.
    std::uint32_t start = TRY(to_native_address(output.size()));
    // Identities key the offset map, so a repeated identity would make index references ambiguous
    // and is refused.
    if (!offsets.emplace(node.identity, start).second)
        return std::unexpected(refuse_writer("Two sections share a writer identity"));
    output.push_back('Z');
    append_le(output, node.block_type, 2);
    // Length placeholder at start + 3, filled in after the children because their size is not
    // known until then.
    append_le(output, 0, 4);
    append_le(output, node.content_type, 2);
    for (const SectionNode& child : node.children) TRY(emit_node(child, output, offsets));
    std::uint32_t length = TRY(to_native_address(output.size() - start - 7));
    set_field(output, start + 3, length);
    return {};
}

}  // namespace

core::Status emit_sections(const std::vector<SectionNode>& nodes, ByteRun& output, IdentityMap& offsets) {
    for (const SectionNode& node : nodes) TRY(emit_node(node, output, offsets));
    return {};
}

// Translates an identity into its emitted offset; a reference to a section that was never emitted
// is refused, with the number in the message.
core::Result<std::uint32_t> remap_section_reference(const IdentityMap& map, std::uint32_t reference) {
    auto found = map.find(reference);
    if (found == map.end())
        return std::unexpected(core::refuse_pro_tools_creation(
            "new session index", "A session reference has no destination section: " + std::to_string(reference)));
    return found->second;
}

core::Result<ByteRun> assemble_session_image(WritableSession& session) {
    SectionNode* index_section = TRY(find_root_section(session.nodes, session_index_type));
    // Identities and offsets are both u32 and no count changes, so this placeholder has the
    // final length and nothing moves when the rewritten index goes in.
    index_section->children = {SectionNode::raw(TRY(emit_session_index(session.index)))};
    std::uint32_t index_identity = index_section->identity;

    ByteRun image;
    IdentityMap offsets;
    TRY(emit_sections(session.nodes, image, offsets));

    // Works on a copy, so session.index keeps its identities rather than offsets.
    std::vector<IndexEntry> rewritten = session.index;
    for (IndexEntry& entry : rewritten) {
        // Records that name no section keep that marker, while every group reference must resolve.
        for (IndexRecord& record : entry.records)
            if (record.section != no_section_reference)
                record.section = TRY(remap_section_reference(offsets, record.section));
        for (auto& group : entry.groups)
            for (std::uint32_t& reference : group) reference = TRY(remap_section_reference(offsets, reference));
    }
    ByteRun index_payload = TRY(emit_session_index(rewritten));
    auto index_offset = offsets.find(index_identity);
    if (index_offset == offsets.end()) return std::unexpected(refuse_writer("The native index was not emitted"));
    // The payload starts after the index block's nine header bytes, exactly where the placeholder
    // run was written.
    std::copy(index_payload.begin(), index_payload.end(),
              image.begin() + static_cast<std::ptrdiff_t>(index_offset->second) + 9);
    set_field(image, index_pointer_offset, TRY(to_native_address(index_offset->second)));

    // check_session_header turns the plain image into the stored bytes, and reopening those bytes
    // makes an unreadable result a failure of this call.
    ByteRun stored = TRY(check_session_header(image));
    TRY(open_session_document(stored));
    return stored;
}

}  // namespace porterly::pro_tools
