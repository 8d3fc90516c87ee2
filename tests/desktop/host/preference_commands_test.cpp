/*
 * Tests settings storage. parse_stored_preferences reads stored text strictly: version 1, a values
 * object of valid tokens, and at most sixteen names. save_preference and load_preferences use this
 * store through the host: they write preferences.json with no preferences.next left behind, apply
 * an appearance to the windows, and set a damaged file aside as preferences.unreadable.
 */
#include <gtest/gtest.h>

#include "desktop/host/host_fixture.h"
#include "desktop/preferences/preferences_store.h"

namespace porterly::desktop {
namespace {

namespace fs = std::filesystem;
using testing::HostFixture;

TEST(PreferencesStore, ReadsStrictly) {
    struct Case {
        std::string text;
        std::optional<std::string> detail;  // none: accepted
    };
    std::string sixteen = "{\"version\":1,\"values\":{";
    // Builds names k0 to k15, sixteen in all; the case that adds k16 tests seventeen.
    for (int i = 0; i < 16; ++i) sixteen += (i ? "," : "") + std::string("\"k") + std::to_string(i) + "\":\"v\"";
    // An empty detail means refused with its wording unchecked; the array form with version 1
    // first is also accepted.
    const Case cases[] = {
        {R"({"version":1,"values":{}})", std::nullopt},
        {R"([1,{"appearance":"dark"}])", std::nullopt},
        {sixteen + "}}", std::nullopt},
        {sixteen + ",\"k16\":\"v\"}}", "a saved setting is outside the allowed form"},
        {R"({"version":2,"values":{}})", "settings version 2 is not understood"},
        {R"({"version":1,"values":{"appearance":"Dark"}})", "a saved setting is outside the allowed form"},
        {R"({"version":1,"values":{"a":"b"},"extra":1})", ""},
        {R"({"version":1,"values":{}} x)", ""},
    };
    for (const Case& c : cases) {
        auto parsed = parse_stored_preferences(c.text);
        EXPECT_EQ(parsed.has_value(), !c.detail.has_value()) << c.text;
        if (!parsed && !c.detail->empty()) {
            EXPECT_EQ(parsed.error(), *c.detail);
        }
    }
    // A token may be at most 48 characters long.
    EXPECT_FALSE(is_setting_token(std::string(49, 'a')));
    EXPECT_TRUE(is_setting_token(std::string(48, 'a')));
}

TEST(PreferenceCommands, SaveLoadAndApplyAppearance) {
    HostFixture fixture;
    auto empty = fixture.call("load_preferences");
    // With no file, load gives empty values and a null notice.
    EXPECT_EQ(empty.value.dump(), R"({"values":{},"notice":null})");

    // Upper-case "Dark" is refused as setting-not-saved, and the diagnostic record keeps the
    // reason.
    auto refused = fixture.call("save_preference", {{"key", "appearance"}, {"value", "Dark"}});
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(refused.value["kind"], "setting-not-saved");
    auto record = fixture.diagnostics.find(refused.value["diagnostic_id"].get<std::string>());
    EXPECT_EQ(record->cause_chain, std::vector<std::string>{"the appearance choice is not Auto, Light or Dark"});

    auto saved = fixture.call("save_preference", {{"key", "appearance"}, {"value", "dark"}});
    ASSERT_TRUE(saved.accepted);
    EXPECT_EQ(saved.value.dump(), R"({"appearance":"dark"})");
    // A saved appearance is applied to the windows exactly once.
    EXPECT_EQ(fixture.windows.appearances, std::vector<std::optional<std::string>>{"dark"});
    // The file is written with two-space indents and no trailing newline.
    EXPECT_EQ(testing::read_file(fixture.data / "preferences.json"),
              "{\n  \"version\": 1,\n  \"values\": {\n    \"appearance\": \"dark\"\n  }\n}");
    EXPECT_FALSE(fs::exists(fixture.data / "preferences.next"));
    EXPECT_EQ(fixture.call("load_preferences").value.dump(), R"({"values":{"appearance":"dark"},"notice":null})");
}

TEST(PreferenceCommands, DamagedFileIsSetAsideOnlyWhenItsContentIsBad) {
    HostFixture fixture;
    fs::create_directories(fixture.data);
    testing::write_file(fixture.data / "preferences.json", "{not json");
    // Unparsable content still loads, as empty values with a notice.
    auto loaded = fixture.call("load_preferences");
    ASSERT_TRUE(loaded.accepted);
    EXPECT_EQ(loaded.value["values"], core::Json::object());
    EXPECT_EQ(loaded.value["notice"]["kind"], "setting-not-saved");

    auto saved = fixture.call("save_preference", {{"key", "quality"}, {"value", "high"}});
    ASSERT_TRUE(saved.accepted);
    // The next save moves the damaged file, unchanged, to preferences.unreadable before writing.
    EXPECT_EQ(testing::read_file(fixture.data / "preferences.unreadable"), "{not json");
    EXPECT_EQ(saved.value.dump(), R"({"quality":"high"})");

    // A settings file that cannot be read (here: a folder) is not renamed or replaced.
    fs::remove(fixture.data / "preferences.json");
    fs::create_directories(fixture.data / "preferences.json");
    auto unreadable = fixture.call("save_preference", {{"key", "quality"}, {"value", "low"}});
    EXPECT_FALSE(unreadable.accepted);
    EXPECT_TRUE(fs::is_directory(fixture.data / "preferences.json"));
}

// The sixteen-name limit blocks a new seventeenth name, but an existing name can still change.
TEST(PreferenceCommands, SixteenNamesAtMost) {
    HostFixture fixture;
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(fixture.call("save_preference", {{"key", "k" + std::to_string(i)}, {"value", "v"}}).accepted);
    }
    auto seventeenth = fixture.call("save_preference", {{"key", "k16"}, {"value", "v"}});
    EXPECT_FALSE(seventeenth.accepted);
    EXPECT_TRUE(fixture.call("save_preference", {{"key", "k3"}, {"value", "w"}}).accepted);
}

}  // namespace
}  // namespace porterly::desktop
