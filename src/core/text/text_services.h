#pragma once
// Text clean-up and scanning shared by the REAPER reader, writer and return checks.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace porterly::core {

// reaper_safe_text, and whether anything was replaced.
std::pair<std::string, bool> clean_reaper_name(std::string_view text);

// Index of the first line that, trimmed, begins with "BYPASS " (the word alone does not count).
std::optional<std::size_t> find_bypass_line(const std::vector<std::string>& lines);

// Walks the white-space separated tokens of a line as finite decimal numbers. A token that does
// not parse, or is infinite or NaN, raises `failed` and ends the walk.
class FiniteNumbers {
public:
    explicit FiniteNumbers(std::string_view line) : rest_(line) {}
    std::optional<double> next(bool& failed);

private:
    std::string_view rest_;
};

}  // namespace porterly::core
