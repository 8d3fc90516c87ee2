/*
 * Tests the destination capability data: the embedded editions table and its reader, the edition
 * names listed per format, the track capacity value, and one embedded destination profile.
 * parse_edition_file accepts keys in any order and skips undeclared keys, but it is strict about
 * types, required keys, repeated keys and trailing text. read_track_capacity and
 * parse_live_profile also refuse any unknown member, and their error text names the member or
 * variant at fault.
 */
#include "core/adapters/capabilities.h"

#include <gtest/gtest.h>

#include "core/text/json.h"

namespace porterly::core {
namespace {

// Wraps one row's text in an editions array, so a test can vary a single row.
std::string with_row(std::string_view row) { return R"({"editions": [)" + std::string(row) + "]}"; }

// The four keys every row must carry. The failing cases below drop some of them or repeat one.
constexpr std::string_view base_row =
    R"("format": "live", "edition": "lite", "source": "vendor", "as_of": "2026-11-23")";

TEST(Editions, EmbeddedTableHoldsTheEightRows) {
    auto file = parse_edition_file(embedded_editions_document());
    ASSERT_TRUE(file.has_value()) << file.error();
    const auto& rows = file->editions;
    ASSERT_EQ(rows.size(), 8u);
    using Limit = std::optional<std::uint64_t>;
    struct Expected {
        const char* format;
        const char* edition;
        // An empty optional stands for a limit the edition does not state.
        Limit total;
        Limit audio;
        Limit midi;
        const char* source;
        bool has_url;
    };
    const Expected expected[] = {
        {"pro_tools", "full", {}, {}, {}, "vendor", false}, {"pro_tools", "intro", {}, 8, 8, "vendor", true},
        {"live", "full", {}, {}, {}, "vendor", true},       {"live", "intro", 16, {}, {}, "vendor", true},
        {"live", "lite", 8, {}, {}, "vendor", true},        {"logic", "full", 255, {}, {}, "unverified", false},
        {"reaper", "full", {}, {}, {}, "unverified", false}, {"reaper", "evaluation", {}, {}, {}, "unverified", false},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        EXPECT_EQ(row.format, expected[i].format) << i;
        EXPECT_EQ(row.edition, expected[i].edition) << i;
        EXPECT_EQ(row.total_tracks, expected[i].total) << i;
        EXPECT_EQ(row.audio_tracks, expected[i].audio) << i;
        EXPECT_EQ(row.midi_tracks, expected[i].midi) << i;
        EXPECT_EQ(row.source, expected[i].source) << i;
        EXPECT_EQ(row.as_of, "2026-11-23") << i;
        EXPECT_EQ(row.url.has_value(), expected[i].has_url) << i;
        // The vendor addresses are placeholders that can never reach a real site.
        if (row.url) {
            EXPECT_TRUE(row.url->starts_with("https://editions.porterly.invalid/")) << *row.url;
        }
    }
    // Rows 2 and 3 share one address, and row 4 has a different one.
    EXPECT_EQ(rows[2].url, rows[3].url);
    EXPECT_NE(rows[3].url, rows[4].url);
    EXPECT_EQ(rows[1].advice, "Pro Tools Intro opens at most 8 audio tracks and 8 MIDI tracks; a larger session is "
                              "cut to the first 8 of each type.");
    EXPECT_EQ(rows[3].advice, "Live Intro holds 16 audio and MIDI tracks in total.");
    EXPECT_EQ(rows[4].advice, "Live Lite holds 8 audio and MIDI tracks in total.");
    EXPECT_EQ(rows[5].advice, "The new-project writer stops at 255 tracks.");
    // Rows with no note give no advice at all rather than an empty text.
    for (std::size_t i : {0u, 2u, 6u, 7u}) EXPECT_EQ(rows[i].advice, std::nullopt) << i;

    auto document = parse_json(embedded_editions_document()).value();
    EXPECT_EQ(document["note"],
              "Destination capabilities as data. A null limit means the edition states none. 'source' says where a "
              "figure comes from: 'vendor' means the vendor's own page, 'unverified' means it must be rechecked "
              "against the installed edition before it is relied on. 'as_of' is the date the page was read.");
}

TEST(Editions, NamesPerFormatEndWithUnknown) {
    const auto rows = parse_edition_file(embedded_editions_document()).value().editions;
    using Names = std::vector<std::string>;
    // Names come in table order with unknown appended last. The format must match exactly, so the
    // capitalised name finds no rows.
    EXPECT_EQ(edition_names(rows, "live"), (Names{"full", "intro", "lite", "unknown"}));
    EXPECT_EQ(edition_names(rows, "logic"), (Names{"full", "unknown"}));
    EXPECT_EQ(edition_names(rows, "reaper"), (Names{"full", "evaluation", "unknown"}));
    EXPECT_EQ(edition_names(rows, "pro_tools"), (Names{"full", "intro", "unknown"}));
    EXPECT_EQ(edition_names(rows, "Live"), (Names{"unknown"}));
    // With no rows, unknown is the only name.
    EXPECT_EQ(edition_names({}, "live"), (Names{"unknown"}));
}

TEST(Editions, ReadingRules) {
    auto absent = parse_edition_file(with_row("{" + std::string(base_row) + "}")).value();
    auto null = parse_edition_file(with_row("{" + std::string(base_row) + R"(, "total_tracks": null})")).value();
    // A missing limit and a null one read the same.
    EXPECT_EQ(absent, null);
    EXPECT_EQ(absent.editions.at(0).total_tracks, std::nullopt);
    EXPECT_EQ(absent.editions.at(0).url, std::nullopt);

    auto zero = parse_edition_file(with_row("{" + std::string(base_row) + R"(, "midi_tracks": 0})")).value();
    // Zero is kept as a real limit of 0, not read as no limit.
    EXPECT_EQ(zero.editions.at(0).midi_tracks, 0u);

    // Keys in any order; undeclared keys in a row and in the file are skipped.
    auto loose = parse_edition_file(R"({"note": 5, "editions": [{"as_of": "x", "extra": {"a": [1]}, "source": "s",
                                        "edition": "e", "format": "f", "url": "u"}], "more": null})");
    ASSERT_TRUE(loose.has_value()) << loose.error();
    EXPECT_EQ(loose->editions.at(0).url, "u");
    // An empty editions array is valid and gives no rows.
    EXPECT_EQ(parse_edition_file(R"({"editions": []})").value().editions.size(), 0u);

    // In order, these are: a negative, a fractional and a quoted count; a number as the url;
    // format given twice; no as_of; no source; a row that is not an object; no editions; editions
    // that are not an array; text after the document; editions given twice; and text that is not
    // JSON.
    const std::string failing[] = {
        with_row("{" + std::string(base_row) + R"(, "total_tracks": -1})"),
        with_row("{" + std::string(base_row) + R"(, "total_tracks": 8.5})"),
        with_row("{" + std::string(base_row) + R"(, "audio_tracks": "8"})"),
        with_row("{" + std::string(base_row) + R"(, "url": 1})"),
        with_row("{" + std::string(base_row) + R"(, "format": "live"})"),
        with_row(R"({"format": "live", "edition": "lite", "source": "vendor"})"),
        with_row(R"({"format": "live", "edition": "lite", "as_of": "2026-11-23"})"),
        with_row("[]"),
        R"({"note": "no rows"})",
        R"({"editions": {}})",
        R"({"editions": []} [])",
        R"({"editions": [], "editions": []})",
        "not json",
    };
    for (const auto& text : failing) EXPECT_FALSE(parse_edition_file(text).has_value()) << text;
}

TEST(TrackCapacity, ReadsTheThreeKindsStrictly) {
    auto read = [](std::string_view text) { return read_track_capacity(parse_json(text).value()); };
    // count is read only for at_most. Member order does not matter, and zero is a valid count.
    EXPECT_EQ(read(R"({"kind": "at_most", "count": 8})").value(), (TrackCapacity{TrackCapacity::AtMost{8}}));
    EXPECT_EQ(read(R"({"count": 0, "kind": "at_most"})").value(), (TrackCapacity{TrackCapacity::AtMost{0}}));
    EXPECT_EQ(read(R"({"kind": "unknown"})").value(), TrackCapacity{TrackCapacity::Unknown{}});
    EXPECT_EQ(read(R"({"kind": "not_limited"})").value(), TrackCapacity{TrackCapacity::NotLimited{}});

    struct Case {
        const char* text;
        const char* error_fragment;
    };
    // Unlike rows of the edition file, an extra member is refused here. The kind name is
    // case-sensitive, and a bare string is not a capacity.
    const Case cases[] = {
        {R"({"kind": "at_most"})", "missing member \"count\""},
        {R"({"kind": "at_most", "count": 8, "extra": 1})", "unknown member \"extra\""},
        {R"({"kind": "at_most", "count": -8})", "invalid type for \"count\""},
        {R"({"kind": "some"})", "unknown variant \"some\" for \"kind\", expected one of \"unknown\", \"at_most\", "
                                "\"not_limited\""},
        {R"({"kind": "At_Most", "count": 8})", "unknown variant"},
        {R"({"count": 8})", "missing member \"kind\""},
        {R"("at_most")", "invalid type"},
    };
    for (const auto& c : cases) {
        auto capacity = read(c.text);
        ASSERT_FALSE(capacity.has_value()) << c.text;
        EXPECT_NE(capacity.error().find(c.error_fragment), std::string::npos) << capacity.error();
    }
}

TEST(LiveProfile, EmbeddedProfileAndItsStrictReading) {
    auto profile = parse_live_profile(embedded_live_profile_document());
    ASSERT_TRUE(profile.has_value()) << profile.error();
    EXPECT_EQ(profile->destination, "Ableton Live 12 Lite");
    EXPECT_EQ(profile->track_capacity, (TrackCapacity{TrackCapacity::AtMost{8}}));
    EXPECT_TRUE(profile->authority.starts_with("https://editions.porterly.invalid/"));
    EXPECT_EQ(profile->checked_on, "2026-11-18");
    EXPECT_EQ(profile->qualified_audio_clips, 4096u);

    auto document = parse_json(embedded_live_profile_document()).value();
    auto with_extra = document;
    with_extra["note"] = "x";
    // An added member fails with a message that names it.
    EXPECT_NE(parse_live_profile(dump_json(with_extra)).error().find("unknown member \"note\""), std::string::npos);
    // Removing any one of the five keys fails, and the message names the missing key.
    for (const char* key : {"destination", "track_capacity", "authority", "checked_on", "qualified_audio_clips"}) {
        auto without = document;
        without.erase(key);
        auto read = parse_live_profile(dump_json(without));
        ASSERT_FALSE(read.has_value()) << key;
        EXPECT_NE(read.error().find(key), std::string::npos) << read.error();
    }
    auto bad_capacity = document;
    // A bad nested capacity makes the whole profile fail.
    bad_capacity["track_capacity"] = {{"kind", "some"}};
    EXPECT_FALSE(parse_live_profile(dump_json(bad_capacity)).has_value());
}

}  // namespace
}  // namespace porterly::core
