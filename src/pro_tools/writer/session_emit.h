#pragma once
// Writing a section tree back out: nested blocks with lengths patched after their children, the
// session index rebuilt with the new offsets, the index pointer, the XOR layer and a re-open.

#include <cstdint>
#include <vector>

#include "core/errors/result.h"
#include "pro_tools/writer/section_tree.h"

namespace porterly::pro_tools {

// Appends the nodes to `output`; fills `offsets` with identity -> offset of the block's "Z".
core::Status emit_sections(const std::vector<SectionNode>& nodes, ByteRun& output, IdentityMap& offsets);

core::Result<std::uint32_t> remap_section_reference(const IdentityMap& map, std::uint32_t reference);

// The stored bytes (XOR layer applied) of the edited session, checked by opening them again.
core::Result<ByteRun> assemble_session_image(WritableSession& session);

}  // namespace porterly::pro_tools
