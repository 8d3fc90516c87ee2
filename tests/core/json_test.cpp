/*
 * Tests the JSON reader and writer. parse_json refuses duplicate members at any depth, trailing
 * text, malformed UTF-8 and a byte-order mark, returning its error as text. It limits nesting to
 * 256 levels and honours a raised stop flag. Typed helpers read a value as an exact unsigned,
 * signed, floating, text, flag or text list. The dumpers keep member insertion order.
 */
#include "core/text/json.h"

#include <gtest/gtest.h>

#include "core/errors/cancellation.h"
#include "support/in_child.h"

namespace porterly::core {
namespace {

TEST(ParseJson, RefusesDuplicatesTrailingTextAndMalformedInput) {
    EXPECT_TRUE(parse_json(R"( {"a": 1, "b": {"a": 2}} )").has_value());
    struct Case {
        const char* text;
        const char* error_fragment;
    };
    const Case cases[] = {
        {R"({"a": 1, "a": 2})", "duplicate member \"a\""},
        {R"({"outer": {"x": 1, "x": 1}})", "duplicate member \"x\""},
        {R"([{"k": 1}, {"k": 2, "k": 3}])", "duplicate member \"k\""},
        {R"({"a": 1} {"b": 2})", "line 1"},
        {"{\"a\": ", "line 1"},
        {"", "parse error"},
        {"{\"s\": \"\xff\"}", "parse error"},
        {"\xEF\xBB\xBF{\"a\": 1}", "byte-order mark"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_json(c.text);
        ASSERT_FALSE(parsed.has_value()) << c.text;
        // Errors are matched by fragment, so the wording around the fragment may change freely.
        EXPECT_NE(parsed.error().find(c.error_fragment), std::string::npos) << parsed.error();
    }
}

TEST(JsonValues, TypedReadsTellWholeNumbersFromFractionsAndNegatives) {
    // big is 2^64-1: the largest value json_u64 accepts, and out of range for json_i64.
    auto json = parse_json(R"({"n": 8, "neg": -1, "frac": 8.5, "big": 18446744073709551615, "t": "x",
                              "nul": null, "f": true, "list": ["a", "b"]})")
                    .value();
    EXPECT_EQ(json_u64(json["n"], "n").value(), 8u);
    EXPECT_EQ(json_u64(json["big"], "big").value(), UINT64_MAX);
    EXPECT_FALSE(json_u64(json["neg"], "neg").has_value());
    // Neither a fraction nor a negative number is truncated or wrapped into a u64; both are
    // refused.
    EXPECT_FALSE(json_u64(json["frac"], "frac").has_value());
    EXPECT_EQ(json_i64(json["neg"], "neg").value(), -1);
    EXPECT_FALSE(json_i64(json["big"], "big").has_value());
    EXPECT_EQ(json_number(json["frac"], "frac").value(), 8.5);
    EXPECT_FALSE(json_text(json["n"], "n").has_value());
    EXPECT_FALSE(json_flag(json["nul"], "nul").has_value());
    EXPECT_EQ(json_texts(json["list"], "list").value(), (std::vector<std::string>{"a", "b"}));
}

TEST(DumpJson, KeepsMemberOrderAndNumberForms) {
    Json record;
    record["zeta"] = 1;
    record["alpha"] = 0.1;
    record["whole"] = 1.0;
    // The invalid byte 0xFF is written as U+FFFD, whose UTF-8 bytes are EF BF BD. The whole double
    // 1.0 keeps its ".0", while the integer 1 has none.
    record["text"] = "\xff";
    EXPECT_EQ(dump_json(record), "{\"zeta\":1,\"alpha\":0.1,\"whole\":1.0,\"text\":\"\xef\xbf\xbd\"}");
    EXPECT_EQ(dump_json_pretty(Json{{"a", 1}}), "{\n  \"a\": 1\n}");
}

}  // namespace
}  // namespace porterly::core

namespace porterly::core {
namespace {

// Concatenates count copies of piece, reserving the full length first.
std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

TEST(ParseJson, WideAndDeepDocumentsAreReadInOnePassWithinLimits) {
    // 200,000 objects in one array: the duplicate check must not look back over the array.
    std::string wide = "[" + repeated("{\"k\":1},", 199'999) + "{\"k\":1}]";
    auto parsed = parse_json(wide);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->size(), 200'000u);
    // A duplicate in the last of 1,001 objects is still found, so each object's member names are
    // tracked on their own.
    EXPECT_EQ(parse_json("[" + repeated("{},", 1000) + "{\"k\":1,\"k\":2}]").error(), "duplicate member \"k\"");

    // Members keep their order; names repeated in other objects are not duplicates.
    auto ordered = parse_json(R"({"z": {"z": 1}, "a": [{"z": 2}], "m": null})").value();
    EXPECT_EQ(dump_json(ordered), R"({"z":{"z":1},"a":[{"z":2}],"m":null})");

    // 256 levels of nesting are accepted and 257 refused, so each opened array counts as one
    // level.
    EXPECT_TRUE(parse_json(repeated("[", 256) + repeated("]", 256)).has_value());
    auto deep = parse_json(repeated("[", 257) + repeated("]", 257));
    ASSERT_FALSE(deep.has_value());
    EXPECT_EQ(deep.error(), "nested deeper than 256 levels");
    // A document that never closes its nesting is refused at the limit, not read to its end.
    EXPECT_FALSE(parse_json(repeated("{\"a\":", 100'000)).has_value());
}

TEST(ParseJson, ARaisedStopEndsALongRead) {
    // in_child runs the lambda in a child and returns its string, so the raised stop flag stays
    // out of the other tests.
    std::string outcome = porterly::testing::in_child([] {
        raise_stop_flag();
        auto parsed = parse_json("[" + repeated("0,", 100'000) + "0]");
        return parsed.has_value() ? std::string("read to the end") : parsed.error();
    });
    // The flag is raised before parsing begins, so the read ends with the error "stopped" instead
    // of going through all 100,001 numbers.
    EXPECT_EQ(outcome, "stopped");
}

}  // namespace
}  // namespace porterly::core
