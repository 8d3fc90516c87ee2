/*
 * Tests the lineage record carried with converted copies. start_lineage begins a chain at
 * generation 0, and extend_lineage appends one program and folds in the new losses. write_lineage
 * and parse_lineage go to and from pretty JSON or a positional array. read_source_lineage looks
 * for porterly-lineage.json in the source's folder and starts fresh when there is none. The Origin
 * helpers write the origin block of a manifest.
 */
#include "core/report/lineage.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/text/json.h"
#include "core/report/lineage_json.h"
#include "core/bytes/sha256.h"
#include "support/temp_dir.h"

namespace porterly::core {
namespace {

using porterly::testing::TempDir;
using porterly::testing::write_file;

TEST(Lineage, StartAndWrite) {
    Lineage lineage = start_lineage("logic", std::nullopt);
    EXPECT_EQ(lineage.generation, 0u);
    EXPECT_EQ(lineage.porterly_version, "1.0.0");
    // Keys are written in a fixed order with two-space indentation. A missing fingerprint is
    // written as null, and the chain starts with the origin format.
    EXPECT_EQ(write_lineage(lineage),
              "{\n  \"schema\": 1,\n  \"origin_format\": \"logic\",\n  \"origin_fingerprint\": null,\n"
              "  \"porterly_version\": \"1.0.0\",\n  \"generation\": 0,\n  \"chain\": [\n    \"logic\"\n  ],\n"
              "  \"losses\": []\n}");
}

TEST(Lineage, ExtendKeepsTheWorstFatePerElementInPlace) {
    Lineage lineage = start_lineage("reaper", "ab");
    lineage.losses = {{Element::pan, Fate::approximated, "Pan was rounded."},
                      {Element::fades, Fate::approximated, "Fades moved."}};
    const Entry worse[] = {{Element::pan, Fate::lost, "Pan was dropped."},
                           {Element::tracks, Fate::transferred, "All tracks."},
                           {Element::markers, Fate::not_in_source, "No markers."}};
    // The worse fate per element is kept in place, so pan goes from approximated to lost with the
    // new text. The transferred and not_in_source entries are not added, so losses stays at two.
    Lineage next = extend_lineage(lineage, "live", worse);
    EXPECT_EQ(next.generation, 1u);
    EXPECT_EQ(next.chain, (std::vector<std::string>{"reaper", "live"}));
    ASSERT_EQ(next.losses.size(), 2u);
    EXPECT_EQ(next.losses[0], (Entry{Element::pan, Fate::lost, "Pan was dropped."}));

    const Entry same[] = {{Element::pan, Fate::lost, "Another sentence."}, {Element::volume, Fate::approximated, "V."}};
    // An equal fate keeps the sentence already there. A newly approximated element is appended at
    // index 2.
    Lineage third = extend_lineage(next, "reaper", same);
    EXPECT_EQ(third.losses[0].plain, "Pan was dropped.");
    EXPECT_EQ(third.losses[2], (Entry{Element::volume, Fate::approximated, "V."}));
    EXPECT_EQ(third.generation, 2u);
}

TEST(Lineage, ReadsBothFormsAndRefusesDamage) {
    Lineage lineage = extend_lineage(start_lineage("live", "ff"), "reaper", {});
    EXPECT_EQ(parse_lineage(write_lineage(lineage)).value(), lineage);
    // The positional array holds schema, origin format, fingerprint, version, generation, chain
    // and losses, in that order.
    EXPECT_EQ(parse_lineage(R"([1, "live", "ff", "1.0.0", 1, ["live", "reaper"], []])").value(), lineage);
    EXPECT_TRUE(parse_lineage(R"({"schema":1,"origin_format":"x","porterly_version":"9","generation":0,
                                 "chain":[],"losses":[],"extra":true})")
                    .has_value());
    // Refused: a missing generation, a negative schema, a generation of 2^32 (one past the 32-bit
    // range), duplicate members and a short array. Extra members are accepted, as the case above
    // shows.
    for (const char* bad : {R"({"schema":1,"origin_format":"x","porterly_version":"9","chain":[],"losses":[]})",
                            R"({"schema":-1,"origin_format":"x","porterly_version":"9","generation":0,"chain":[],"losses":[]})",
                            R"({"schema":1,"origin_format":"x","porterly_version":"9","generation":4294967296,"chain":[],"losses":[]})",
                            R"({"schema":1,"schema":1})", "[1]"}) {
        EXPECT_FALSE(parse_lineage(bad).has_value()) << bad;
    }
}

TEST(Lineage, SourceReadStartsFreshOrRefuses) {
    TempDir temp;
    write_file(temp / "song.rpp", "project bytes");
    // With no lineage file beside the source, a fresh lineage starts, fingerprinted with the
    // SHA-256 of the main project file.
    auto fresh = read_source_lineage(temp / "song.rpp", "reaper", temp / "song.rpp");
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->origin_fingerprint, sha256_hex("project bytes"));
    EXPECT_EQ(fresh->chain, std::vector<std::string>{"reaper"});

    auto unreadable_main = read_source_lineage(temp / "gone.rpp", "reaper", temp / "gone.rpp");
    // An unreadable main file does not fail the read; the fingerprint is just left null.
    EXPECT_EQ(unreadable_main.value().origin_fingerprint, std::nullopt);

    write_file(temp / "porterly-lineage.json", "{broken");
    auto damaged = read_source_lineage(temp / "song.rpp", "reaper", temp / "song.rpp");
    ASSERT_FALSE(damaged.has_value());
    EXPECT_EQ(damaged.error().message, "The record of earlier conversions could not be read");
    EXPECT_EQ(damaged.error().advice, "Convert again from your original session");

    Lineage other = start_lineage("live", std::nullopt);
    // A schema of 2, rather than the 1 that start_lineage writes, is refused with its own message,
    // distinct from damage.
    other.schema = 2;
    std::filesystem::remove(temp / "porterly-lineage.json");
    write_file(temp / "porterly-lineage.json", write_lineage(other));
    EXPECT_EQ(read_source_lineage(temp / "song.rpp", "reaper", temp / "song.rpp").error().message,
              "The record of earlier conversions was made by another version of Porterly");

    // A generation counter at its end would wrap to 0 in the next copy: refused, never wrapped.
    Lineage last = start_lineage("live", std::nullopt);
    last.generation = std::numeric_limits<std::uint32_t>::max();
    // At UINT32_MAX, extend_lineage leaves the generation unchanged, and read_source_lineage
    // refuses a stored record at that value as unreadable.
    EXPECT_EQ(extend_lineage(last, "reaper", {}).generation, last.generation);
    std::filesystem::remove(temp / "porterly-lineage.json");
    write_file(temp / "porterly-lineage.json", write_lineage(last));
    EXPECT_EQ(read_source_lineage(temp / "song.rpp", "reaper", temp / "song.rpp").error().message,
              "The record of earlier conversions could not be read");
}

TEST(Origin, ParentOnlyWhenPresent) {
    Origin origin{1, "h1", "aa", 2, std::nullopt};
    // With parent at nullopt the member is left out, not written as null; once a parent is set the
    // origin object has five members.
    EXPECT_EQ(dump_json(write_origin(origin)), R"({"version":1,"handoff_id":"h1","source_sha256":"aa","profile_schema":2})");
    origin.parent = OriginParent{1, "h0", "bb", 2};
    Json manifest = Json::object();
    write_origin_entry(origin, manifest);
    EXPECT_EQ(manifest["origin"].size(), 5u);
    EXPECT_EQ(dump_json(manifest["origin"]["parent"]),
              R"({"version":1,"handoff_id":"h0","source_sha256":"bb","profile_schema":2})");
}

}  // namespace
}  // namespace porterly::core
