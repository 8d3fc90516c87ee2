/*
 * Checks the text helpers used when writing REAPER projects. check_reaper_name either returns a
 * name in double quotes or refuses it with a fixed error. Other helpers build GUIDs from a SHA-256
 * digest and write reals, fixed-digit envelope values and zero-padded counters. The base64 helpers
 * split encoded data into lines and decode it one line at a time. Round trips through parse_real
 * and decode_base64_lines check that what is written can be read back unchanged.
 */
#include "reaper/text_writing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "core/text/small_ops.h"
#include "reaper/base64.h"
#include "reaper/project_text.h"

namespace porterly::reaper {
namespace {

TEST(CheckReaperName, QuotesSafeNamesAndRefusesTheRest) {
    EXPECT_EQ(check_reaper_name("Lead vocal").value(), "\"Lead vocal\"");
    EXPECT_EQ(check_reaper_name("").value(), "\"\"");
    EXPECT_EQ(check_reaper_name("caf\u00e9 it's \u00a0ok").value(), "\"caf\u00e9 it's \u00a0ok\"");
    for (std::string_view bad : {"a\"b", "a\\b", "tab\there", "nl\n", "del\x7f", "c1\u0085", "c1\u009f"}) {
        auto refused = check_reaper_name(bad);
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error().operation, "read REAPER handoff");
        EXPECT_EQ(refused.error().message, "Name cannot be safely encoded in this native profile");
        EXPECT_EQ(refused.error().item, bad);
    }
    // The safe mapping the writers use always passes the check.
    for (std::string_view name : {"a\"b\\c\td", "x\u0085y\x7f", "plain"}) {
        EXPECT_TRUE(check_reaper_name(core::reaper_safe_text(name))) << name;
    }
}

TEST(Guid, StableUpperCaseFromTheDigest) {
    // SHA-256("abc") = ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad
    EXPECT_EQ(guid_from_digest(std::string_view("abc")), "{BA7816BF-8F01-CFEA-4141-40DE5DAE2223}");
    EXPECT_EQ(guid_from_digest(std::string_view("marker:0:Intro")), guid_from_digest(std::string_view("marker:0:Intro")));
    EXPECT_NE(guid_from_digest(std::string_view("marker:0:Intro")), guid_from_digest(std::string_view("marker:1:Intro")));
    // 32 hex digits plus 4 hyphens plus 2 braces is 38 characters, even for empty input.
    EXPECT_EQ(guid_from_digest(std::string_view("")).size(), 38u);
    // Only ASCII letters change case; the é is left as it is.
    EXPECT_EQ(uppercase_ascii("ab\u00e9z-9"), "AB\u00e9Z-9");
}

TEST(NumberWriting, ShortestRealsWithoutExponent) {
    EXPECT_EQ(format_real(120.0), "120");
    EXPECT_EQ(format_real(0.5), "0.5");
    // Negative zero keeps its sign.
    EXPECT_EQ(format_real(-0.0), "-0");
    EXPECT_EQ(format_real(-2.25), "-2.25");
    EXPECT_EQ(format_real(0.1), "0.1");
    EXPECT_EQ(format_real(1e21), "1000000000000000000000");
    EXPECT_EQ(format_real(1.5e-7), "0.00000015");
    // Every written real reads back as the same double.
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        // random() >> 11 leaves a 53-bit whole number. It is scaled by a power of two from 2^-90
        // to 2^29, so both very small and very large values are tried.
        double value = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 120) - 90);
        if (i % 2 == 1) value = -value;
        std::string text = format_real(value);
        ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        ASSERT_EQ(parse_real(text), value) << text;
    }
}

TEST(NumberWriting, FixedDigitsAndCounters) {
    EXPECT_EQ(format_envelope_time(2.0), "2.000000000000");
    // Envelope times always have 12 decimals; envelope values always have 17.
    EXPECT_EQ(format_envelope_time(1.0 / 3.0), "0.333333333333");
    EXPECT_EQ(format_envelope_value(-0.0), "-0.00000000000000000");
    EXPECT_EQ(format_envelope_value(0.1), "0.10000000000000001");
    EXPECT_EQ(format_fixed(2.5, 0), "2");  // correctly rounded: ties to even on the exact value
    // Counters are padded with zeros to four digits, and longer numbers are not cut.
    EXPECT_EQ(format_counter(7), "0007");
    EXPECT_EQ(format_counter(12345), "12345");
    EXPECT_EQ(format_counter(0), "0000");
}

TEST(Base64, RoundTripInLinesOf128) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>((i * 37 + 11) & 0xff));
    auto lines = encode_base64_lines(bytes);
    // Each line encodes 96 bytes as 128 characters. 1000 bytes need 11 lines, and the last line
    // holds 40 bytes.
    ASSERT_EQ(lines.size(), 11u);  // 96 bytes a line
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 128u);
    EXPECT_LE(lines.back().size(), 128u);
    std::vector<std::string_view> views(lines.begin(), lines.end());
    EXPECT_EQ(decode_base64_lines(views), bytes);
    EXPECT_EQ(encode_base64("Man"), "TWFu");
    // Two bytes encode to three characters plus one padding sign.
    EXPECT_EQ(encode_base64("Ma"), "TWE=");
    EXPECT_EQ(encode_base64(""), "");
    EXPECT_TRUE(encode_base64_lines("").empty());
}

TEST(Base64, DecodesPaddedLinesAndRefusesDamage) {
    EXPECT_EQ(decode_base64("TWE="), "Ma");
    EXPECT_EQ(decode_base64("TQ=="), "M");
    EXPECT_EQ(decode_base64(""), "");
    // REAPER pads a line in the middle of a block; each line is decoded on its own.
    std::vector<std::string_view> lines = {"  TQ==  ", "", "TWFu"};
    // Spaces around a line are trimmed and empty lines are skipped.
    EXPECT_EQ(decode_base64_lines(lines), "MMan");
    EXPECT_EQ(decode_base64("/wFQb3J0ZXJseTp0aW1l"), std::string("\xff\x01Porterly:time"));
    // Refused inputs: a length that is not a multiple of 4, padding before data, three padding
    // signs, a character outside the alphabet, and a line of padding only.
    for (std::string_view bad : {"TWF", "TW=u", "T===", "TW!u", "===="}) {
        EXPECT_EQ(decode_base64(bad), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace porterly::reaper
