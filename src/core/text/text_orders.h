#pragma once
// The stable ascending orders records are put in before they are written: texts byte by byte
// (a prefix first), paths component by component, numbers unsigned.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace porterly::core {

// Byte-by-byte order of texts, a shorter text before a longer one that begins with it.
bool text_before(std::string_view left, std::string_view right);

// Component-by-component order; separators are not compared.
bool path_before(const std::filesystem::path& left, const std::filesystem::path& right);

void sort_texts(std::vector<std::string>& texts);
void sort_paths(std::vector<std::filesystem::path>& paths);
void sort_u16_list(std::vector<std::uint16_t>& numbers);

// Records with a text member `name`; equal names keep their order.
template <class Record>
void sort_records_by_name(std::vector<Record>& records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& left, const Record& right) { return text_before(left.name, right.name); });
}

}  // namespace porterly::core
