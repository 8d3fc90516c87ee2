/*
 * Tests for the byte-level record edits. A length-prefixed native name is rewritten in place,
 * moving the bytes after it. A 12-byte identity is rebound across every raw run of a section tree,
 * but only when the number of matches found equals the count the caller expects. A 32-bit counted
 * field is rewritten only if it still holds the expected old value. Raw children are fetched by
 * index and length, and a single prototype is taken from a list that must agree with its count.
 */
#include "pro_tools/writer/record_edits.h"

#include <gtest/gtest.h>

namespace porterly::pro_tools {
namespace {

TEST(RecordEdits, NativeNamesMoveTheBytesAfterThem) {
    // Bytes 2..5 hold the little-endian name length 4 and are followed by "Bass". The two leading
    // 7s and trailing 1, 2 show what lies outside the record.
    Bytes run = {7, 7, 4, 0, 0, 0, 'B', 'a', 's', 's', 1, 2};
    ASSERT_TRUE(write_native_name(run, 2, "Guitar"));
    // "Guitar" is two bytes longer than "Bass", so the length becomes 6 and the trailing 1, 2
    // shift right by two.
    EXPECT_EQ(run, (Bytes{7, 7, 6, 0, 0, 0, 'G', 'u', 'i', 't', 'a', 'r', 1, 2}));
    // An empty name keeps its four-byte zero length and removes all the text bytes.
    ASSERT_TRUE(write_native_name(run, 2, ""));
    EXPECT_EQ(run, (Bytes{7, 7, 0, 0, 0, 0, 1, 2}));

    // The length field claims 9 bytes, but only one byte of text follows it.
    Bytes claims_more = {9, 0, 0, 0, 'a'};
    EXPECT_EQ(write_native_name(claims_more, 0, "x").error().message, "The native track name is truncated");
    // From offset 3 only two bytes remain, so not even the four-byte length field fits.
    EXPECT_EQ(write_native_name(claims_more, 3, "x").error().message, "The native track name is truncated");
    // Adding the four-byte length field to this offset wraps around size_t. That case is reported
    // as an overflow rather than a truncation.
    EXPECT_EQ(write_native_name(claims_more, SIZE_MAX - 2, "x").error().message, "Track name length overflow");
}

TEST(RecordEdits, RebindingCountsOccurrencesThatDoNotOverlap) {
    // Both identities start with the same four bytes and differ only in their last eight.
    const NativeIdentity old_identity = {42, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1};
    const NativeIdentity new_identity = {42, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9};
    // The second occurrence starts inside the first; the third follows them.
    Bytes run(old_identity.begin(), old_identity.end());
    // Three trailing 1s let a copy be inserted in the middle and show that bytes after a match
    // stay as they were.
    run.insert(run.end(), {1, 1, 1});
    // Inserting three bytes from the end puts the second copy at offset 12, directly after the
    // first.
    run.insert(run.end() - 3, old_identity.begin(), old_identity.end());
    Bytes overlapping = {42, 0, 0, 0, 1, 1, 1, 1, 42, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1};
    // Two of the three expected matches lie in the raw run of the nested section, so the rebinding
    // must descend into child sections.
    SectionNode section = SectionNode::section(
        1, {SectionNode::raw(overlapping), SectionNode::section(2, {SectionNode::raw(run)}, 2)}, 1);
    // overlapping: one occurrence at 8 (the one at 0 is cut short); run: two.
    ASSERT_TRUE(rebind_identity(section, old_identity, new_identity, 3));
    // Byte 12 is the first of the eight differing bytes of the match at offset 8, so it now holds
    // the new identity's 9.
    EXPECT_EQ(section.children[0].bytes[12], 9);
    // Byte 4 belongs to the cut-short candidate at offset 0, which was left untouched.
    EXPECT_EQ(section.children[0].bytes[4], 1);
    // After the first rebinding no old identity remains, so zero matches disagree with the
    // expected one.
    EXPECT_EQ(rebind_identity(section, old_identity, new_identity, 1).error().message,
              "The native track identity mirrors disagree");
}

TEST(RecordEdits, CountsChildrenAndPrototypesAreChecked) {
    // The field at offset 0 is the little-endian value 3.
    Bytes counts = {3, 0, 0, 0};
    // Rewriting is refused because the stored value 3 is not the expected 2.
    EXPECT_EQ(update_counted_field(counts, 0, 2, 4).error().message,
              "Native track counts disagree; no project was written");
    // At offset 1 a four-byte field runs past the end, and that is reported with the same count
    // message.
    EXPECT_EQ(update_counted_field(counts, 1, 0, 4).error().message,
              "Native track counts disagree; no project was written");
    ASSERT_TRUE(update_counted_field(counts, 0, 3, 4));
    EXPECT_EQ(counts, (Bytes{4, 0, 0, 0}));

    // Child 0 is a two-byte raw run and child 1 is a section, which covers both the type check and
    // the bounds check below.
    SectionNode section = SectionNode::section(1, {SectionNode::raw({1, 2}), SectionNode::section(2, {}, 2)}, 1);
    EXPECT_EQ((*raw_child(section, 0))->size(), 2u);
    // Index 1 is refused because it names a section, not a raw run.
    EXPECT_EQ(raw_child(section, 1).error().message, "The track section does not match the supported native structure");
    // Index 2 is refused because it is past the last child.
    EXPECT_EQ(raw_child(section, 2).error().message, "The track section does not match the supported native structure");
    // The raw run holds two bytes, not the three asked for.
    EXPECT_EQ(raw_child_of_length(section, 0, 3).error().message, "The native track record has an unsupported length");
    EXPECT_EQ(raw_child_of_length(section, 0, 3).error().item, "new MIDI track");

    const std::string mismatch = "The creation profile track records disagree with its track count";
    // An empty list is refused even with a count of 0, and two records are refused against a count
    // of one. There must be a record to take, and the list must match the count.
    EXPECT_EQ(take_prototype({}, 0).error().message, mismatch);
    EXPECT_EQ(take_prototype({section, section}, 1).error().message, mismatch);
    // The section itself is handed back, identified by its identity 1.
    EXPECT_EQ(take_prototype({section}, 1)->identity, 1u);
}

}  // namespace
}  // namespace porterly::pro_tools
