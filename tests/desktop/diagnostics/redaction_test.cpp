#include "desktop/diagnostics/redaction.h"

#include <gtest/gtest.h>

#include <string>

namespace porterly::desktop {
namespace {

struct RedactCase {
    std::string text;
    std::string expected;
};

TEST(Redaction, HomeUsersVolumesAndTheirLinuxCounterparts) {
    std::optional<std::string> mac_home = "/Users/user1";
    const RedactCase mac_cases[] = {
        {"cannot open /Users/user1/Music/a.logicx: denied", "cannot open ~/Music/a.logicx: denied"},
        // The home text followed by a digit is another user; the "/users/" pass still hides it.
        {"/Users/user12/x", "~/x"},
        {"/VOLUMES/Studio Drive/Mix", "/VOLUMES/[volume]/Mix"},
        {"ends in /Users/", "ends in ~"},
        {"at /Users/user1.", "at ~."},
        {"no paths here", "no paths here"},
    };
    for (const auto& [text, expected] : mac_cases) EXPECT_EQ(redact_paths(text, mac_home), expected) << text;

    std::optional<std::string> home = "/home/alice";
    const RedactCase linux_cases[] = {
        {"cannot open /home/alice/Music/a.rpp", "cannot open ~/Music/a.rpp"},
        {"/home/bob/x and /HOME/carol", "~/x and ~"},
        {"/media/alice/Studio Drive/Mix/a.als", "/media/[volume]/Mix/a.als"},
        {"/run/media/alice/Backup/x", "/run/media/[volume]/x"},
        {"/media/alice", "/media/[volume]"},
    };
    for (const auto& [text, expected] : linux_cases) EXPECT_EQ(redact_paths(text, home), expected) << text;
    // A home of "/" or nothing is not replaced.
    EXPECT_EQ(redact_paths("/etc/x", std::string("/")), "/etc/x");
    EXPECT_EQ(redact_paths("/etc/x", std::nullopt), "/etc/x");
}

TEST(Redaction, ItemIsRedactedBeforeItIsCutToItsLastComponent) {
    std::optional<std::string> home = "/Users/user1";
    const RedactCase cases[] = {
        {"/Users/user1/Music/Song.logicx", "Song.logicx"},
        {"Temp\\Mix\\set.als", "set.als"},
        {"Song.ptx", "Song.ptx"},
        {"///", "///"},
        {"", ""},
        // The drive and user names never reach the log, even as the last component.
        {"/Volumes/Drive/", "[volume]"},
        {"/Users/alice", "~"},
        {"/media/alice/Drive", "[volume]"},
        {"/home/alice", "~"},
    };
    for (const auto& [item, expected] : cases) EXPECT_EQ(diagnostic_item(item, home), expected) << item;
}

TEST(Redaction, LongTextsAreCutByCharacters) {
    EXPECT_EQ(cut_long_text(std::string(4096, 'a')), std::string(4096, 'a'));
    std::string cut = cut_long_text(std::string(5000, 'a'));
    EXPECT_EQ(cut, std::string(4096, 'a') + " [cut]");
    // 4096 two-byte characters stay whole; one more is cut after the 4096th character.
    std::string accents;
    for (int i = 0; i < 4096; ++i) accents += "é";
    EXPECT_EQ(cut_long_text(accents), accents);
    EXPECT_EQ(cut_long_text(accents + "é"), accents + " [cut]");
}

}  // namespace
}  // namespace porterly::desktop
