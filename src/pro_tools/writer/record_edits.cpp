/*
 * Locates raw byte runs inside section nodes and edits the names, counts and identities they hold,
 * refusing with a new-MIDI-track problem when the structure differs from what is expected. Lookups
 * address children by index among all children. Name and count edits check the old value before
 * changing any byte, while rebind_identity replaces as it counts.
 */
#include "pro_tools/writer/record_edits.h"

#include <algorithm>

#include "core/errors/refusals.h"
#include "pro_tools/writer/native_bytes.h"

namespace porterly::pro_tools {

namespace {

core::Problem refuse(std::string_view message) { return core::refuse_new_midi_track(message); }

// Matches don't overlap: after a replacement the scan resumes past it. Only bytes within one run
// can match, so an identity split across two runs is not found.
void rebind_in(SectionNode& node, const NativeIdentity& old_identity, const NativeIdentity& new_identity,
               std::uint64_t& count) {
    if (!node.is_section) {
        ByteRun& run = node.bytes;
        std::size_t i = 0;
        while (i + old_identity.size() <= run.size()) {
            if (std::equal(old_identity.begin(), old_identity.end(), run.begin() + static_cast<std::ptrdiff_t>(i))) {
                std::copy(new_identity.begin(), new_identity.end(), run.begin() + static_cast<std::ptrdiff_t>(i));
                ++count;
                i += old_identity.size();
            } else {
                ++i;
            }
        }
        return;
    }
    for (SectionNode& child : node.children) rebind_in(child, old_identity, new_identity, count);
}

}  // namespace

// The index counts raw runs and sections alike, and landing on a section refuses.
core::Result<ByteRun*> raw_child(SectionNode& section, std::size_t index) {
    if (index >= section.children.size() || section.children[index].is_section)
        return std::unexpected(refuse("The track section does not match the supported native structure"));
    return &section.children[index].bytes;
}

core::Result<ByteRun*> raw_child_of_length(SectionNode& section, std::size_t index, std::size_t length) {
    ByteRun* run = TRY(raw_child(section, index));
    if (run->size() != length) return std::unexpected(refuse("The native track record has an unsupported length"));
    return run;
}

// A missing field never equals expected, so it refuses; the write happens only after the match.
core::Status update_counted_field(ByteRun& bytes, std::size_t offset, std::uint32_t expected, std::uint32_t value) {
    if (field_at<std::uint32_t>(bytes, offset) != expected)
        return std::unexpected(refuse("Native track counts disagree; no project was written"));
    set_field(bytes, offset, value);
    return {};
}

// The field is a u32 length followed by that many bytes. The whole old field is swapped, so the
// run grows or shrinks: replacing "Bass" with "Lead synth" adds 6 bytes and shifts everything
// after it.
core::Status write_native_name(ByteRun& bytes, std::size_t offset, std::string_view name) {
    if (offset > SIZE_MAX - 4) return std::unexpected(refuse("Track name length overflow"));
    const std::optional<std::uint32_t> old_length = field_at<std::uint32_t>(bytes, offset);
    // A successful read proves offset + 4 fits, so the subtraction cannot wrap.
    if (!old_length || *old_length > bytes.size() - offset - 4)
        return std::unexpected(refuse("The native track name is truncated"));
    if (name.size() > 0xFFFFFFFFu) return std::unexpected(refuse("The track name exceeds the native field capacity"));
    ByteRun field;
    append_le(field, name.size(), 4);
    field.insert(field.end(), name.begin(), name.end());
    auto first = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    bytes.erase(first, first + static_cast<std::ptrdiff_t>(4 + *old_length));
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(offset), field.begin(), field.end());
    return {};
}

core::Status rebind_identity(SectionNode& section, const NativeIdentity& old_identity, const NativeIdentity& new_identity,
                             std::uint64_t expected_count) {
    std::uint64_t count = 0;
    rebind_in(section, old_identity, new_identity, count);
    if (count != expected_count) return std::unexpected(refuse("The native track identity mirrors disagree"));
    return {};
}

// Exactly expected_count sections, at least one, must be present; the first is returned.
core::Result<SectionNode> take_prototype(std::vector<SectionNode> sections, std::uint64_t expected_count) {
    if (expected_count == 0 || sections.size() != expected_count)
        return std::unexpected(refuse("The creation profile track records disagree with its track count"));
    return std::move(sections.front());
}

NativeIdentity identity_at(const ByteRun& bytes, std::size_t offset) {
    NativeIdentity identity{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), identity.size(), identity.begin());
    return identity;
}

// The first four bytes hold 42 as a little-endian u32, and the digest must supply at least 8
// bytes.
NativeIdentity native_identity_from_digest(std::span<const std::uint8_t> digest_bytes) {
    NativeIdentity identity{42, 0, 0, 0};
    std::copy_n(digest_bytes.begin(), 8, identity.begin() + 4);
    return identity;
}

}  // namespace porterly::pro_tools
