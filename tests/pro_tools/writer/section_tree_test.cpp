/*
 * Tests that session files parse into a tree of sections and the raw runs between them, and that
 * the tree reassembles. The path runs from open_session_document to parse_session_index, then to
 * assemble_session_image, and the result must reproduce the input byte for byte. Further checks
 * cover cloning with fresh identities, the section header layout that emission writes, how index
 * references are remapped from identities to new offsets, and lookups that demand a unique
 * section. A small built session with nested blocks exercises the awkward cases, together with
 * templates, builder sessions and sample files.
 */
#include "pro_tools/writer/section_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "pro_tools/midi_session.h"
#include "pro_tools/session_blocks.h"
#include "pro_tools/session_builder.h"
#include "pro_tools/templates/embedded_templates.h"
#include "pro_tools/writer/native_bytes.h"
#include "pro_tools/writer/session_emit.h"

namespace porterly::pro_tools {
namespace {

using testing::Block;
using testing::ByteWriter;
using testing::SessionBuilder;

// A file that cannot be opened yields an empty buffer, which the round-trip test rejects before
// parsing.
Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each step depends on the one before, and TRY returns the first error unchanged.
core::Result<Bytes> parse_and_assemble(ByteView stored) {
    SessionDocument document = TRY(open_session_document(stored));
    WritableSession session = TRY(parse_session_index(document));
    return assemble_session_image(session);
}

// Nested blocks, bytes between blocks at both levels, a "Z" inside a payload that begins no
// block and one that does, and an index whose references point at children.
SessionBuilder nested_session() {
    // The inner payload contains a name, a zero word and a "Z" that does not begin a block.
    Block inner(0x1057, ByteWriter().name("Lead").u32(0).text("Z?"));
    Block outer(0x1058, ByteWriter().u32(1), {inner.named("inner")});
    // After "tail " comes a "Z" followed by u16 1, a length of 2 that covers only the u16 type 9,
    // and no payload. This parses as an empty section of type 9, and the final byte 7 is left as a
    // raw run.
    outer.put(ByteWriter().text("tail Z").u16(1).u32(2).u16(9).u8(7));
    SessionBuilder session;
    // The "junk" raw run sits between top-level blocks, and the trailing u16 0 below ends the file
    // outside any block.
    session.add(testing::sample_rate_block()).add_raw(ByteWriter().text("junk")).add(outer.named("outer"));
    session.add_raw(ByteWriter().u16(0));
    // The index comes first, so its shape is set before the offsets it holds are taken.
    session.index({{{{0, 5, 0x1058, 1}, {no_section_reference, 0, 0x1057, 0}}, {{0, 0}}}});
    return session;
}

// References are byte offsets into the image. The record points at the outer block, and the group
// lists the outer block and its inner child.
std::vector<IndexEntry> nested_index(const SessionBuilder& session) {
    auto at = [&](std::string_view label) { return static_cast<std::uint32_t>(session.offset(label)); };
    return {{{{at("outer"), 5, 0x1058, 1}, {no_section_reference, 0, 0x1057, 0}}, {{at("outer"), at("inner")}}}};
}

// Every input must survive parsing and reassembly unchanged, including two encodings of the same
// built session, builder sessions and sample files.
TEST(SectionTree, ParsedSessionsEmitByteForByte) {
    SessionBuilder nested = nested_session();
    nested.index(nested_index(nested));
    std::vector<std::pair<std::string, Bytes>> files = {
        {"track template", Bytes(track_template_file().begin(), track_template_file().end())},
        {"region template", Bytes(region_template_file().begin(), region_template_file().end())},
        {"nested, encoding 5", nested.stored(5, 0x21)},
        {"nested, encoding 1", nested.stored(1, 0x9c)},
    };
    testing::MidiSpec midi;
    midi.tables = {{{0, 480, 60, 100}, {480, 480, 64, 90}}};
    midi.regions = {{"Riff", 960, 0}};
    midi.playlists = {{"Keys", {{0, 960}}}};
    files.emplace_back("MIDI builder", testing::midi_session(midi).stored());
    testing::CompSessionSpec comp;
    comp.takes = {{"Take 1", {{"Vox", {testing::SpecClip{"Vox-01", testing::musical_clock, 0, 100, 0}}}}}};
    comp.tracks = {{"Vox", 1, {0}}};
    files.emplace_back("comp builder", testing::comp_session(comp).stored(1, 0x33));
    // The sample files are read from PORTERLY_SAMPLES_DIR, so a missing file shows up as the
    // empty-buffer failure below.
    for (const char* sample : {"zamaudio-ptformat__RegionTest.ptx", "zamaudio-ptformat__TestPTX.ptx"})
        files.emplace_back(sample, read_file(std::filesystem::path(PORTERLY_SAMPLES_DIR) / "ptx" / sample));
    for (const auto& [name, stored] : files) {
        ASSERT_FALSE(stored.empty()) << name;
        auto emitted = parse_and_assemble(stored);
        ASSERT_TRUE(emitted) << name << ": " << emitted.error().message;
        // Equality here means parsing kept every byte, including raw runs and headers.
        EXPECT_EQ(*emitted, stored) << name;
    }
}

TEST(SectionTree, RawRunsCoverEveryByteBetweenChildren) {
    SessionBuilder nested = nested_session();
    nested.index(nested_index(nested));
    auto document = open_session_document(nested.stored());
    ASSERT_TRUE(document);
    auto session = parse_session_index(*document);
    ASSERT_TRUE(session);
    auto outer = find_root_section(session->nodes, 0x1058);
    ASSERT_TRUE(outer);
    // prefix, the inner block, "tail " before the plausible block, that block, the last byte
    const auto& children = (*outer)->children;
    // The five children are the u32 prefix, the inner block, "tail ", the type-9 block and the
    // last byte.
    ASSERT_EQ(children.size(), 5u);
    EXPECT_EQ(children[4].bytes, Bytes{7});
    EXPECT_FALSE(children[0].is_section);
    EXPECT_EQ(children[1].content_type, 0x1057);
    // A parsed section's identity is its byte offset in the image.
    EXPECT_EQ(children[1].identity, nested.offset("inner"));
    EXPECT_EQ(children[2].bytes, (Bytes{'t', 'a', 'i', 'l', ' '}));
    EXPECT_EQ(children[3].content_type, 9);
    // Fresh identities start at the image size, so they cannot collide with any offset-derived
    // identity.
    EXPECT_EQ(session->next_identity, document->image.size());
    // References read back as the offsets they were built from.
    EXPECT_EQ(session->index, nested_index(nested));
}

TEST(SectionTree, ClonesTakeFreshIdentitiesInPreOrder) {
    WritableSession session;
    session.next_identity = 1000;
    // The grandchild is reached only through section 2, so pre-order places it before section 4.
    SectionNode grandchild = SectionNode::section(3, {SectionNode::raw({1})}, 30);
    SectionNode section = SectionNode::section(
        1, {SectionNode::section(2, {grandchild}, 20), SectionNode::raw({2}), SectionNode::section(4, {}, 40)}, 10);
    auto cloned = clone_with_fresh_identities(session, section);
    ASSERT_TRUE(cloned);
    // Identities are handed out in pre-order: 10, 20, 30, 40 become 1000 to 1003. The raw child
    // takes none.
    EXPECT_EQ(cloned->identities, (IdentityMap{{10, 1000}, {20, 1001}, {30, 1002}, {40, 1003}}));
    EXPECT_EQ(cloned->section.children[0].children[0].identity, 1002u);
    EXPECT_EQ(cloned->section.children[2].identity, 1003u);
    EXPECT_EQ(session.next_identity, 1004u);
    // Cloning leaves the source tree's identities unchanged.
    EXPECT_EQ(section.identity, 10u);

    // 0xFFFFFFFE is the last identity handed out. The next value, 0xFFFFFFFF, is the one that
    // no_section_reference prints as in the refusal message later in this file.
    session.next_identity = 0xFFFFFFFE;
    auto last = clone_with_fresh_identities(session, SectionNode::section(1, {}, 1));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->section.identity, 0xFFFFFFFEu);
    auto beyond = clone_with_fresh_identities(session, SectionNode::section(1, {}, 1));
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error().message, "Section identity capacity was exceeded");
}

TEST(SectionTree, EmissionWritesLengthsAndRefusesSharedIdentities) {
    SectionNode child = SectionNode::section(0x2001, {SectionNode::raw({9, 9, 9})}, 7, 3);
    std::vector<SectionNode> nodes = {SectionNode::raw({0xAA}), SectionNode::section(0x2000, {child}, 5)};
    Bytes output;
    IdentityMap offsets;
    ASSERT_TRUE(emit_sections(nodes, output, offsets));
    // Each header is 'Z', a u16 (1 by default, here 3 for the child), a u32 length, then a u16
    // content type. The length counts the type field plus the contents: the child gives 2 + 3 = 5,
    // and the parent gives 2 + 12 = 14.
    EXPECT_EQ(output, (Bytes{0xAA, 'Z', 1, 0, 14, 0, 0, 0, 0x00, 0x20,  //
                             'Z', 3, 0, 5, 0, 0, 0, 0x01, 0x20, 9, 9, 9}));
    // Offsets point at each header's 'Z'. The parent follows the single byte 0xAA at 1, and the
    // child follows the parent's nine-byte header at 10.
    EXPECT_EQ(offsets, (IdentityMap{{5, 1}, {7, 10}}));

    // A second copy of the child reuses identity 7.
    nodes.push_back(child);
    Bytes again;
    IdentityMap more;
    auto shared = emit_sections(nodes, again, more);
    ASSERT_FALSE(shared);
    EXPECT_EQ(shared.error().message, "Two sections share a writer identity");
}

TEST(SectionTree, AssemblyMapsReferencesAndRefusesUnknownOnes) {
    SessionBuilder nested = nested_session();
    nested.index(nested_index(nested));
    auto document = open_session_document(nested.stored());
    ASSERT_TRUE(document);
    auto session = parse_session_index(*document);
    ASSERT_TRUE(session);

    // A clone appended to the outer block moves nothing before it; the index follows it.
    SectionNode* outer = *find_root_section(session->nodes, 0x1058);
    // The clone receives a fresh identity past the image size, so its reference can only be
    // resolved from its emitted position.
    auto cloned = clone_with_fresh_identities(*session, outer->children[1]);
    ASSERT_TRUE(cloned);
    outer->children.push_back(cloned->section);
    // The new group refers to the clone by identity, and assembly turns that identity into the
    // clone's offset.
    session->index[0].groups.push_back({cloned->section.identity});
    auto stored = assemble_session_image(*session);
    ASSERT_TRUE(stored) << stored.error().message;
    auto reopened = open_session_document(*stored);
    ASSERT_TRUE(reopened);
    auto index = read_session_index(*reopened);
    ASSERT_TRUE(index);
    const std::uint32_t outer_offset = (*index)[0].records[0].section;
    // The index comes first and grew by one group of one reference.
    EXPECT_EQ(outer_offset, nested.offset("outer") + 15);
    // The content type sits seven bytes past the 'Z', after the u16 and the u32 length.
    EXPECT_EQ(field_at<std::uint16_t>(reopened->image, outer_offset + 7), 0x1058u);
    // no_section_reference in a record is carried through unchanged.
    EXPECT_EQ((*index)[0].records[1].section, no_section_reference);
    const std::uint32_t clone_offset = (*index)[0].groups[1][0];
    EXPECT_EQ(reopened->image[clone_offset], 'Z');
    EXPECT_EQ(field_at<std::uint16_t>(reopened->image, clone_offset + 7), 0x1057u);

    // The same value inside a group has no section to map to, so assembly is refused.
    session->index[0].groups.push_back({no_section_reference});
    auto refused = assemble_session_image(*session);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().item, "new session index");
    EXPECT_EQ(refused.error().message, "A session reference has no destination section: 4294967295");
}

TEST(SectionTree, FindsOnlyUniqueSections) {
    std::vector<SectionNode> nodes = {SectionNode::raw({1}), SectionNode::section(5, {}, 1),
                                      SectionNode::section(6, {SectionNode::section(7, {}, 3)}, 2),
                                      SectionNode::section(6, {}, 4)};
    // Raw nodes are skipped, and type 5 appears once at top level.
    EXPECT_EQ((*find_root_section(nodes, 5))->identity, 1u);
    // Type 7 exists only nested under a type-6 section, and root lookup does not descend.
    EXPECT_EQ(find_root_section(nodes, 7).error().message, "A required native root is missing");
    EXPECT_EQ(find_root_section(nodes, 6).error().message, "The native root identity is ambiguous");
    // Child lookup searches direct children only.
    EXPECT_EQ((*find_child_section(nodes[2], 7))->identity, 3u);
    EXPECT_EQ(find_child_section(nodes[1], 7).error().message, "A required native section is missing");
    SectionNode parent = SectionNode::section(9, nodes, 9);
    // The parent copies the list, so it has two direct type-6 children.
    EXPECT_EQ(find_child_section(parent, 6).error().message, "The native section identity is ambiguous");
    EXPECT_EQ(collect_child_sections(parent, 6).size(), 2u);
    // Collecting returns an empty list, not an error, when nothing matches.
    EXPECT_TRUE(collect_child_sections(parent, 8).empty());
}

}  // namespace
}  // namespace porterly::pro_tools
