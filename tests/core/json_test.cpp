#include "core/text/json.h"

#include <gtest/gtest.h>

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
    };
    for (const auto& c : cases) {
        auto parsed = parse_json(c.text);
        ASSERT_FALSE(parsed.has_value()) << c.text;
        EXPECT_NE(parsed.error().find(c.error_fragment), std::string::npos) << parsed.error();
    }
}

TEST(JsonObject, TypedMembersTellWholeNumbersFromFractionsAndNegatives) {
    auto json = parse_json(R"({"n": 8, "neg": -1, "frac": 8.5, "big": 18446744073709551615, "t": "x",
                              "nul": null, "f": true, "list": ["a", "b"]})")
                    .value();
    auto object = JsonObject::of(json, "record").value();
    EXPECT_EQ(object.u64("n").value(), 8u);
    EXPECT_EQ(object.u64("big").value(), UINT64_MAX);
    EXPECT_FALSE(object.u64("neg").has_value());
    EXPECT_FALSE(object.u64("frac").has_value());
    EXPECT_EQ(object.i64("neg").value(), -1);
    EXPECT_FALSE(object.i64("big").has_value());
    EXPECT_EQ(object.optional_u64("nul").value(), std::nullopt);
    EXPECT_EQ(object.optional_u64("absent").value(), std::nullopt);
    EXPECT_EQ(object.optional_text("t").value(), "x");
    EXPECT_FALSE(object.text("n").has_value());
    EXPECT_EQ(object.text("absent").error(), "missing member \"absent\"");
    EXPECT_EQ(object.flag_or("absent", true).value(), true);
    EXPECT_FALSE(object.flag_or("nul", false).has_value());
    EXPECT_EQ(object.texts("list").value(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(object.texts_or_empty("absent").value().empty());

    auto unknown = object.only({"n", "neg"});
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error(), "unknown member \"frac\", expected one of \"n\", \"neg\"");
    EXPECT_FALSE(JsonObject::of(Json::array(), "record").has_value());
}

TEST(DumpJson, KeepsMemberOrderAndNumberForms) {
    Json record;
    record["zeta"] = 1;
    record["alpha"] = 0.1;
    record["whole"] = 1.0;
    record["text"] = "\xff";
    EXPECT_EQ(dump_json(record), "{\"zeta\":1,\"alpha\":0.1,\"whole\":1.0,\"text\":\"\xef\xbf\xbd\"}");
    EXPECT_EQ(dump_json_pretty(Json{{"a", 1}}), "{\n  \"a\": 1\n}");
}

}  // namespace
}  // namespace porterly::core
