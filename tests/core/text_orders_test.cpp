#include "core/text/text_orders.h"

#include <gtest/gtest.h>

namespace porterly::core {
namespace {

TEST(TextOrders, TextsCompareByteByByte) {
    std::vector<std::string> texts = {"b", "\xC3\xA9", "B", "ab", "a", "", "a\x01"};
    sort_texts(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"", "B", "a", "a\x01", "ab", "b", "\xC3\xA9"}));
}

TEST(TextOrders, RecordsByNameAreStable) {
    struct Record {
        std::string name;
        int order;
    };
    // Long enough to need more than the insertion sort of short lists.
    std::vector<Record> records;
    for (int i = 0; i < 60; ++i) records.push_back({i % 3 == 0 ? "kick" : (i % 3 == 1 ? "bass" : "Vox"), i});
    sort_records_by_name(records);
    for (std::size_t i = 1; i < records.size(); ++i) {
        const Record& before = records[i - 1];
        const Record& after = records[i];
        EXPECT_TRUE(text_before(before.name, after.name) || (before.name == after.name && before.order < after.order))
            << before.name << before.order << " / " << after.name << after.order;
    }
    EXPECT_EQ(records.front().name, "Vox");
    EXPECT_EQ(records.front().order, 2);
}

TEST(TextOrders, PathsCompareByComponent) {
    // As plain texts "a-b/c" sorts before "a/b" ('-' < '/'); by component "a" comes before "a-b".
    std::vector<std::filesystem::path> paths = {"a-b/c", "a/b", "a//a", "/z", "a/b/", "Audio Files/x.wav"};
    sort_paths(paths);
    ASSERT_EQ(paths.size(), 6u);
    EXPECT_EQ(paths[0], "/z");
    EXPECT_EQ(paths[1], "Audio Files/x.wav");
    EXPECT_EQ(paths[2], "a//a");
    EXPECT_EQ(paths[3], "a/b");
    EXPECT_EQ(paths[4], "a/b/");  // equal to "a/b" by component, so it keeps its place after it
    EXPECT_EQ(paths[5], "a-b/c");
}

TEST(TextOrders, NumbersCompareUnsigned) {
    std::vector<std::uint16_t> numbers = {65'535, 3, 0, 40'000, 3};
    sort_u16_list(numbers);
    EXPECT_EQ(numbers, (std::vector<std::uint16_t>{0, 3, 3, 40'000, 65'535}));
}

}  // namespace
}  // namespace porterly::core
