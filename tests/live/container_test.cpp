/*
 * Exercises the Live Set container layer. Most of it goes through unpack_live_set, which accepts
 * plain or gzip-compressed XML, checks the Ableton root and its version attributes, and yields a
 * LiveDocument. Further tests cover the serializer, slash-separated path lookups and writes,
 * number and flag readers, collection helpers, id renumbering and the exact decimal texts of
 * live_time. Refusals are checked through the operation, item and message fields of the returned
 * error. Most documents come from set_text, which wraps a body in the XML declaration and an
 * Ableton root.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "live/container/gzip_member.h"
#include "live/container/live_document.h"
#include "live/container/tree_access.h"
#include "live/container/xml_writer.h"
#include "live/timing/live_time.h"

namespace porterly::live {
namespace {

// The body defaults to an empty LiveSet, so version tests need only vary the root attributes.
std::string set_text(std::string_view root_attributes, std::string_view body = "<LiveSet />") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton " + std::string(root_attributes) + ">\n\t" +
           std::string(body) + "\n</Ableton>\n";
}

// Gives an empty string on success, so a refused case compares a single message and a wrongly
// accepted one shows as an empty mismatch.
std::string message_of(const core::Result<LiveDocument>& result) { return result ? "" : result.error().message; }

TEST(LiveContainer, PlainAndCompressedSetsReadAlike) {
    std::string text = set_text(R"(MajorVersion="5" MinorVersion="12.0_12120")");
    auto plain = unpack_live_set(text);
    auto packed = unpack_live_set(*gzip_member(text));
    ASSERT_TRUE(plain && packed);
    // Comparing serialized text shows that the plain and the compressed path build the same tree.
    EXPECT_EQ(*serialize_live_xml(plain->root()), *serialize_live_xml(packed->root()));
    EXPECT_TRUE(find_live_element(packed->root(), "LiveSet"));
}

TEST(LiveContainer, DamagedGzipIsRefusedAsUnpackable) {
    std::string packed = *gzip_member(set_text(R"(MajorVersion="5")"));
    // Dropping the last six bytes removes part of the eight-byte gzip trailer (CRC-32 and
    // uncompressed size), so the member is incomplete.
    std::string cut = packed.substr(0, packed.size() - 6);
    std::string bad_crc = packed;
    // The byte at size minus six lies inside the CRC-32 field while the compressed data stays
    // intact. Only checksum verification can catch this change.
    bad_crc[bad_crc.size() - 6] = static_cast<char>(bad_crc[bad_crc.size() - 6] ^ 0x55);
    // The third input is the two gzip magic bytes with nothing after them. All three inputs must
    // give the same generic unpack error, not a parse or version message.
    for (const std::string& bytes : {cut, bad_crc, std::string("\x1f\x8b", 2)}) {
        auto result = unpack_live_set(bytes);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().operation, "read Live Set");
        EXPECT_EQ(result.error().item, "Live Set");
        EXPECT_EQ(result.error().message, "The file could not be unpacked. It may be damaged");
    }
    // Bytes after the member are ignored.
    EXPECT_TRUE(unpack_live_set(packed + "trailing"));
}

TEST(LiveContainer, InflationStopsOneBytePastTheCap) {
    // The 1000 bytes inflate to exactly 1000. A cap equal to that size passes, while a cap of 999
    // reports over_cap instead of returning a truncated text.
    std::string text(1000, 'x');
    std::string packed = *gzip_member(text);
    EXPECT_FALSE(inflate_gzip_member(packed, 1000).failure);
    EXPECT_EQ(inflate_gzip_member(packed, 999).failure, InflateFailure::over_cap);
}

TEST(LiveContainer, VersionRules) {
    struct Case {
        std::string text;
        bool accepted;
    };
    // Accepted are major 5 with a 12.x minor, and major "+4" with no minor. Refused are major 4
    // with an 8.x minor, major 5 whose Creator names Live 8.2, major 6, an empty or negative
    // major, a missing major, and a root other than Ableton. Every refusal shares one message.
    const Case cases[] = {
        {set_text(R"(MajorVersion="5" MinorVersion="12.0_12120")"), true},
        {set_text(R"(MajorVersion="+4")"), true},
        {set_text(R"(MajorVersion="4" MinorVersion="8.4_1")"), false},
        {set_text(R"(MajorVersion="5" Creator="Ableton Live 8.2")"), false},
        {set_text(R"(MajorVersion="6")"), false},
        {set_text(R"(MajorVersion="")"), false},
        {set_text(R"(MajorVersion="-5")"), false},
        {set_text(R"(MinorVersion="12.0")"), false},
        {"<Other MajorVersion=\"5\"><LiveSet /></Other>", false},
    };
    for (const Case& c : cases) {
        auto result = unpack_live_set(c.text);
        EXPECT_EQ(static_cast<bool>(result), c.accepted) << c.text;
        if (!c.accepted) {
            EXPECT_EQ(message_of(result), "This is not a Live Set from Live 9 or later") << c.text;
        }
    }
}

TEST(LiveContainer, UnreadableXmlAndDeclarationsAreRefused) {
    // Each case fails as unreadable XML rather than at the version check. The cases are empty
    // input, non-XML, a mismatched close tag, a duplicated attribute, a DTD declaring an entity,
    // two roots, text after the root, and deep nesting.
    const std::string cases[] = {
        "",
        "JUNK\n",
        "<Ableton MajorVersion=\"5\"><LiveSet></Ableton>",
        "<Ableton MajorVersion=\"5\" a=\"1\" a=\"2\" />",
        "<!DOCTYPE Ableton [<!ENTITY e \"x\">]><Ableton MajorVersion=\"5\" />",
        "<Ableton MajorVersion=\"5\" /><Ableton MajorVersion=\"5\" />",
        "<Ableton MajorVersion=\"5\" />text",
        [] {
            std::string deep;
            // The test expects 600 nested elements below the root to be refused as unreadable.
            for (int i = 0; i < 600; ++i) deep += "<a>";
            for (int i = 0; i < 600; ++i) deep += "</a>";
            return "<Ableton MajorVersion=\"5\">" + deep + "</Ableton>";
        }(),
    };
    for (const std::string& text : cases) EXPECT_EQ(message_of(unpack_live_set(text)), "The file is not a readable Live Set") << text;
}

TEST(LiveContainer, SerializerWritesTheSetForm) {
    auto document = unpack_live_set(
        "<?xml version=\"1.0\"?><!-- outside --><Ableton b=\"2\" a=\"1&#10;&amp;&apos;\" MajorVersion=\"5\">\n"
        "  <Name Value=\"x\"/>\n  <T>a &lt; b\t&amp; c</T><![CDATA[<raw>]]><!--note--><!-- spaced --><?pi data?>\n"
        "</Ableton>");
    ASSERT_TRUE(document);
    // The expected text shows the serializer's rules. The declaration gains UTF-8 encoding and
    // loses its newline, and the comment before the root is dropped. Attributes are sorted by name
    // and the newline reference becomes &#xA;. Whitespace-only text between elements disappears
    // while the tab inside T stays. Comments get one space inside their markers, CDATA and the
    // processing instruction are kept, and empty elements close with " />".
    EXPECT_EQ(*serialize_live_xml(document->root()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Ableton MajorVersion=\"5\" a=\"1&#xA;&amp;&apos;\" b=\"2\">"
              "<Name Value=\"x\" /><T>a &lt; b\t&amp; c</T><![CDATA[<raw>]]><!-- note --><!-- spaced --><?pi data?>"
              "</Ableton>");
}

TEST(LiveContainer, PathLookups) {
    auto document = unpack_live_set(set_text(
        R"(MajorVersion="5")",
        R"(<LiveSet><A><B Value="first" /><B Value="second" /></A><N Value="1e3" /><I Value="inf" /><Q Value="NaN" />)"
        R"(<F Value="TRUE" /><G Value="true" /><H Value="1e999" /><E /></LiveSet>)"));
    ASSERT_TRUE(document);
    Element set = *find_live_element(document->root(), "LiveSet");
    EXPECT_EQ(live_value_text(set, "A/B"), "first");
    // find_live_element gives nothing for a path with an empty segment, yet set_xml_value_at_path
    // and core::require_xml_path both reach the first B through it. An empty path returns the
    // start element itself.
    EXPECT_FALSE(find_live_element(set, "A//B"));
    EXPECT_EQ(set_xml_value_at_path(set, "A//B")->attribute("Value").as_string(), std::string("first"));
    EXPECT_EQ(*set_xml_value_at_path(set, ""), set);
    EXPECT_EQ(core::require_xml_path(set, "A//B")->attribute("Value").as_string(), std::string("first"));
    // Exponent notation is read, so 1e3 gives 1000. Infinity, NaN and 1e999, which overflows a
    // double, give no number.
    EXPECT_EQ(live_number_at(set, "N"), 1000.0);
    EXPECT_FALSE(live_number_at(set, "I"));
    EXPECT_FALSE(live_number_at(set, "Q"));
    EXPECT_FALSE(live_number_at(set, "H"));
    // Uppercase TRUE does not read as a true flag, while lowercase true does.
    EXPECT_FALSE(live_flag_at(set, "F"));
    EXPECT_TRUE(live_flag_at(set, "G"));

    // A write to a path that does not exist fails with advice and must not create A/C as a side
    // effect.
    auto missing_write = write_live_value(set, "A/C", std::string_view("x"));
    ASSERT_FALSE(missing_write);
    EXPECT_EQ(missing_write.error().operation, "write session field");
    EXPECT_EQ(missing_write.error().item, "A/C");
    EXPECT_EQ(missing_write.error().advice, "Use the qualified native template/version");
    EXPECT_FALSE(find_live_element(set, "A/C"));

    // Two failures are told apart. E exists but lacks a Value attribute, so the item is E/Value,
    // while A/Z does not exist at all and the item is the path.
    auto missing_value = live_value_at_path(set, "E");
    ASSERT_FALSE(missing_value);
    EXPECT_EQ(missing_value.error().operation, "inspect attribute");
    EXPECT_EQ(missing_value.error().item, "E/Value");
    auto missing_path = live_value_at_path(set, "A/Z");
    ASSERT_FALSE(missing_path);
    EXPECT_EQ(missing_path.error().operation, "inspect session field");
    EXPECT_EQ(missing_path.error().item, "A/Z");

    // The largest uint64 value comes back as its exact decimal text, so the write does not round
    // it.
    ASSERT_TRUE(write_live_value(set, "A/B", std::uint64_t{18446744073709551615u}));
    EXPECT_EQ(live_value_text(set, "A/B"), "18446744073709551615");
}

TEST(LiveContainer, AttributesStayInNameOrderWhenEdited) {
    auto document = unpack_live_set(set_text(R"(MajorVersion="5")", R"(<LiveSet><K m="1" /></LiveSet>)"));
    ASSERT_TRUE(document);
    Element k = *find_live_element(document->root(), "LiveSet/K");
    // The attributes are set as z, a, m, with m already present, and still serialize in name order
    // a, m, z.
    set_three_attributes(k, "z", "3", "a", "1", "m", "2");
    EXPECT_EQ(*serialize_live_xml(k), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><K a=\"1\" m=\"2\" z=\"3\" />");
}

TEST(LiveContainer, NumbersAndDefaults) {
    auto document = unpack_live_set(set_text(
        R"(MajorVersion="5")", R"(<LiveSet><E P="0.5" Q="1.0000000001" R="nan" S="x" T="inf" /></LiveSet>)"));
    ASSERT_TRUE(document);
    Element e = *find_live_element(document->root(), "LiveSet/E");
    // attribute_is_default counts three things as the default: a value within a tiny tolerance of
    // it (1.0000000001 against 1.0), non-numeric text, and a missing attribute. NaN, infinity and
    // a plainly different number do not count.
    EXPECT_EQ(attribute_number(e, "P"), 0.5);
    EXPECT_FALSE(attribute_number(e, "R"));
    EXPECT_FALSE(attribute_is_default(e, "P", 1.0));
    EXPECT_TRUE(attribute_is_default(e, "Q", 1.0));
    EXPECT_FALSE(attribute_is_default(e, "R", 1.0));
    EXPECT_TRUE(attribute_is_default(e, "S", 1.0));
    EXPECT_FALSE(attribute_is_default(e, "T", 1.0));
    EXPECT_TRUE(attribute_is_default(e, "missing", 1.0));
}

TEST(LiveContainer, CollectionsSkipFrozenCopiesAndMatchedSubtrees) {
    auto document = unpack_live_set(set_text(
        R"(MajorVersion="5")",
        R"(<LiveSet><C Value="1"><C Value="inner" /></C><FreezeSequencer><C Value="frozen" /></FreezeSequencer>)"
        R"(<D><C Value="2" /></D></LiveSet>)"));
    ASSERT_TRUE(document);
    Element set = *find_live_element(document->root(), "LiveSet");
    // The search goes neither below a matched C nor into FreezeSequencer, so it finds the top C
    // and the one under D. Searching from found[0] does look at its children and finds the inner
    // C.
    auto found = collect_live_elements(set, "C");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(std::string(found[1].attribute("Value").value()), "2");
    EXPECT_EQ(collect_live_elements(found[0], "C").size(), 1u);
    // children_named and child_elements look one level down only: one direct C, and the three
    // children C, FreezeSequencer and D.
    EXPECT_EQ(children_named(set, "C").size(), 1u);
    EXPECT_EQ(child_elements(set).size(), 3u);
}

TEST(LiveContainer, RenumberingGivesFreshIdsInDocumentOrder) {
    auto document = unpack_live_set(set_text(
        R"(MajorVersion="5")",
        R"(<LiveSet><AutomationTarget Id="7" /><EnvelopeTarget /><X><Pointee Id="3" /></X><ModulationTarget Id="1" />)"
        R"(<Other Id="9" /></LiveSet>)"));
    ASSERT_TRUE(document);
    Element set = *find_live_element(document->root(), "LiveSet");
    // AutomationTarget, Pointee and ModulationTarget receive 100, 101 and 102 in document order,
    // leaving the counter at 103. The Id-less EnvelopeTarget gains none, and Other keeps its 9.
    std::uint64_t counter = 100;
    renumber_live_ids(set, counter);
    EXPECT_EQ(counter, 103u);
    EXPECT_EQ(std::string(set.child("AutomationTarget").attribute("Id").value()), "100");
    EXPECT_FALSE(set.child("EnvelopeTarget").attribute("Id"));
    EXPECT_EQ(std::string(set.child("X").child("Pointee").attribute("Id").value()), "101");
    EXPECT_EQ(std::string(set.child("ModulationTarget").attribute("Id").value()), "102");
    EXPECT_EQ(std::string(set.child("Other").attribute("Id").value()), "9");
}

// Damaged copies of a set (cut short, bytes changed) are refused or read, never anything worse.
TEST(LiveContainer, DamagedCopiesAreRefusedOrRead) {
    const std::string text = set_text(
        R"(MajorVersion="5" MinorVersion="12.0_12120")",
        R"(<LiveSet><Tracks><MidiTrack Id="1"><Name><EffectiveName Value="A &amp; B" /></Name></MidiTrack></Tracks>)"
        R"(<![CDATA[x]]><!-- c --></LiveSet>)");
    const std::string packed = *gzip_member(text);
    // A fixed seed makes the damage identical on every run, so a failing round can be reproduced.
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1'103'515'245u + 12'345u; };
    // Even rounds damage the compressed set and odd rounds the plain text. Every third round also
    // truncates to a pseudo-random length, possibly zero, and then up to three bytes are
    // overwritten.
    for (int round = 0; round < 200; ++round) {
        std::string damaged = round % 2 == 0 ? packed : text;
        if (round % 3 == 0) damaged.resize(next() % damaged.size());
        for (int flips = 0; flips < 3 && !damaged.empty(); ++flips)
            damaged[next() % damaged.size()] = static_cast<char>(next() & 0xFF);
        auto result = unpack_live_set(damaged);
        // A damaged copy that still unpacks must serialize again. One that does not must fail
        // under the read operation and never with another error.
        if (result) {
            EXPECT_TRUE(serialize_live_xml(result->root()));
        } else {
            EXPECT_EQ(result.error().operation, "read Live Set");
        }
    }
}

TEST(LiveTimeTexts, ExactDecimals) {
    EXPECT_EQ(int_text(-2147483647 - 1), "-2147483648");
    // 96,000 samples at 48,000 Hz are 2 seconds, which is 4 beats at 120 BPM. One sample at 48,000
    // Hz is 0.0000208333… seconds, shown rounded to 12 decimals.
    EXPECT_EQ(*beats_text_from_samples(96'000, 48'000, 120), "4.000000000000");
    EXPECT_EQ(*seconds_text_from_samples(1, 48'000), "0.000020833333");
    // A tempo or sample rate of zero yields an error for the session instead of a text.
    for (auto result : {beats_text_from_samples(1, 48'000, 0), seconds_text_from_samples(1, 0)}) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().operation, "validate musical contract");
        EXPECT_EQ(result.error().item, "session");
    }
    // A beat is 960,000 ticks, so 1.5 beats is 1,440,000. Negative beats clamp to 0 and huge
    // values clamp to live_tick_limit.
    EXPECT_EQ(beats_to_ticks(-1.0), 0u);
    EXPECT_EQ(beats_to_ticks(1.5), 1'440'000u);
    EXPECT_EQ(beats_to_ticks(1e300), live_tick_limit);
}

}  // namespace
}  // namespace porterly::live
