#include "core/text/text_orders.h"

#include <cstring>

namespace porterly::core {

namespace {

// The components of a path: the root as an empty text (it sorts before every name), then each
// name between separators; empty names from doubled or trailing separators are not components.
std::vector<std::string_view> components(const std::string& text) {
    std::vector<std::string_view> parts;
    std::string_view rest = text;
    if (rest.starts_with('/')) parts.emplace_back();
    while (!rest.empty()) {
        std::size_t end = rest.find('/');
        std::string_view part = rest.substr(0, end);
        if (!part.empty()) parts.push_back(part);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return parts;
}

}  // namespace

bool text_before(std::string_view left, std::string_view right) {
    std::size_t common = std::min(left.size(), right.size());
    int order = common == 0 ? 0 : std::memcmp(left.data(), right.data(), common);
    if (order != 0) return order < 0;
    return left.size() < right.size();
}

bool path_before(const std::filesystem::path& left, const std::filesystem::path& right) {
    auto left_parts = components(left.native());
    auto right_parts = components(right.native());
    return std::lexicographical_compare(left_parts.begin(), left_parts.end(), right_parts.begin(), right_parts.end(),
                                        text_before);
}

void sort_texts(std::vector<std::string>& texts) { std::stable_sort(texts.begin(), texts.end(), text_before); }

void sort_paths(std::vector<std::filesystem::path>& paths) {
    std::stable_sort(paths.begin(), paths.end(), path_before);
}

void sort_u16_list(std::vector<std::uint16_t>& numbers) { std::stable_sort(numbers.begin(), numbers.end()); }

}  // namespace porterly::core
