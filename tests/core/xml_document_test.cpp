/*
 * Checks the XML reader and the lookups that run on its result. read_xml_document turns a text
 * into either a document or a problem with operation, item, message, detail, advice and code
 * fields. require_xml_path, require_attribute, count_child_elements and largest_id then work from
 * the document's root element. The tests cover the size cap at its exact edge, refusal of document
 * type declarations and malformed input, the problem texts for absent attributes and paths, which
 * Id values count as numbers, and very deep nesting.
 */
#include "core/text/xml_document.h"

#include <gtest/gtest.h>

namespace porterly::core {
namespace {

// A document of exactly `size` bytes: one element padded with blanks.
std::string document_of_size(std::size_t size) {
    // At this point the text holds the 5 bytes of "<Set>", and "</Set>" adds 6 more, so the blanks
    // fill size minus 11. The size must therefore be at least 11, since the unsigned subtraction
    // has no check.
    std::string document = "<Set>";
    document.append(size - document.size() - 6, ' ');
    document += "</Set>";
    return document;
}

TEST(ReadXmlDocument, ParsesUpToTheCapInclusive) {
    // A document of exactly xml_document_cap bytes still parses and one byte more is refused, so
    // the cap is inclusive.
    auto exact = read_xml_document(document_of_size(xml_document_cap));
    ASSERT_TRUE(exact.has_value());
    EXPECT_STREQ(exact->root().name(), "Set");

    auto over = read_xml_document(document_of_size(xml_document_cap + 1));
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().operation, "parse XML");
    EXPECT_EQ(over.error().item, "session");
    EXPECT_EQ(over.error().message, "This file is too large for Porterly to open safely. Your original is unchanged");
    // The detail quotes the byte count of the refused text. 16777217 is one more than 16 MiB (16 ×
    // 1024 × 1024 = 16777216), which ties this test to that cap value.
    EXPECT_EQ(over.error().detail,
              "The file is 16777217 bytes; the limit is 16 MiB and no document type declaration is accepted");
}

TEST(ReadXmlDocument, RefusesAnyDocumentTypeDeclaration) {
    // Every case contains "<!DOCTYPE", one of them only inside a comment. Each is refused with the
    // same message and detail as an oversized file, with that case's own length as the byte count.
    for (std::string document : {"<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", "<a><!-- <!DOCTYPE --></a>",
                                 "<?xml version=\"1.0\"?>\n<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>"}) {
        auto refused = read_xml_document(document);
        ASSERT_FALSE(refused.has_value()) << document;
        EXPECT_EQ(refused.error().message,
                  "This file is too large for Porterly to open safely. Your original is unchanged");
        EXPECT_EQ(refused.error().detail, "The file is " + std::to_string(document.size()) +
                                              " bytes; the limit is 16 MiB and no document type declaration is "
                                              "accepted");
    }
}

TEST(ReadXmlDocument, RefusesDocumentsThatAreNotWellFormed) {
    // The cases are an empty text, a mismatched closing tag, two root elements, text before the
    // root, a repeated attribute on the root and on a child, and an unclosed tag. Only operation,
    // item, advice and code are fixed; the message just has to be non-empty.
    for (std::string document : {"", "<a><b></a>", "<a/><b/>", "text<a/>", "<a x=\"1\" x=\"2\"/>",
                                 "<a><b y=\"1\" z=\"2\" y=\"3\"/></a>", "<a"}) {
        auto refused = read_xml_document(document);
        ASSERT_FALSE(refused.has_value()) << document;
        EXPECT_EQ(refused.error().operation, "parse XML");
        EXPECT_EQ(refused.error().item, "session");
        EXPECT_EQ(refused.error().advice, "Restore a complete native/session file");
        EXPECT_EQ(refused.error().code, ProblemCode::refused);
        EXPECT_FALSE(refused.error().message.empty());
    }
}

TEST(XmlLookups, RequiredAttributesAndPaths) {
    auto document = read_xml_document(
        "<Ableton><LiveSet><Tracks><AudioTrack Id=\"3\"><Name Value=\"Bass\"/></AudioTrack>text<!-- c -->"
        "<MidiTrack/></Tracks></LiveSet></Ableton>");
    ASSERT_TRUE(document.has_value());
    XmlElement root = document->root();

    // Empty steps from a doubled or trailing slash are skipped, so this reaches the same element
    // as "LiveSet/Tracks". The text and the comment between the tracks are not counted, which
    // leaves 2 child elements.
    auto tracks = require_xml_path(root, "LiveSet//Tracks/");
    ASSERT_TRUE(tracks.has_value());
    EXPECT_STREQ(tracks->name(), "Tracks");
    EXPECT_EQ(count_child_elements(*tracks), 2u);
    // An empty path yields the starting element itself.
    EXPECT_EQ(require_xml_path(root, "").value(), root);

    // A leading slash is skipped too, and the path is still followed from the element passed in.
    auto name = require_xml_path(root, "/LiveSet/Tracks/AudioTrack/Name");
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(require_attribute(*name, "Value").value(), "Bass");

    // Attribute names match with case, so "value" is absent although "Value" exists. The item
    // joins the element name and the requested name with a slash.
    auto absent_attribute = require_attribute(*name, "value");
    ASSERT_FALSE(absent_attribute.has_value());
    EXPECT_EQ(absent_attribute.error().operation, "inspect attribute");
    EXPECT_EQ(absent_attribute.error().item, "Name/value");
    EXPECT_EQ(absent_attribute.error().message, "Required attribute absent");
    EXPECT_EQ(absent_attribute.error().advice, "Restore a complete supported session");

    // The item repeats the whole path as requested, not only the step that was missing.
    auto absent_path = require_xml_path(root, "LiveSet/Scenes/Scene");
    ASSERT_FALSE(absent_path.has_value());
    EXPECT_EQ(absent_path.error().operation, "inspect session field");
    EXPECT_EQ(absent_path.error().item, "LiveSet/Scenes/Scene");
    EXPECT_EQ(absent_path.error().message, "Required field absent");
    EXPECT_EQ(absent_path.error().advice, "Export the supported session version with complete structure");
}

TEST(XmlLookups, LargestIdReadsOnlyUnsignedDecimals) {
    auto document = read_xml_document(
        "<Set Id=\"7\"><A Id=\"+12\"><B Id=\"x\"/></A><C Id=\"-3\"/><D Id=\"99999999999999999999\"/>"
        "<E Id=\"11 \"/></Set>");
    ASSERT_TRUE(document.has_value());
    // The result 12 shows that "+12" is read, while "-3" and the twenty-digit value, which exceeds
    // 64 bits, are not taken. "x" and "11 " could not lift the result above 12 either way.
    EXPECT_EQ(largest_id(document->root()), 12u);
    // Only the given element and its descendants are searched. B's own Id "x" is not a number and
    // B has no children, so the result is 0.
    EXPECT_EQ(largest_id(document->root().child("A").child("B")), 0u);
}

TEST(XmlLookups, DeepDocumentsDoNotExhaustTheStack) {
    // The text nests 200,000 elements. Both the parse and largest_id finish, and the deepest Id,
    // depth - 1 = 199999, is the largest.
    constexpr int depth = 200'000;
    std::string document;
    for (int i = 0; i < depth; ++i) document += "<a Id=\"" + std::to_string(i) + "\">";
    for (int i = 0; i < depth; ++i) document += "</a>";
    auto parsed = read_xml_document(document);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(largest_id(parsed->root()), std::uint64_t{depth - 1});
}

}  // namespace
}  // namespace porterly::core
