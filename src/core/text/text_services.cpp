/*
 * Cleans names for REAPER, finds the first bypass line in a list of lines, and reads a line as
 * finite numbers. The local trim and is_blank know only the six C white-space bytes, so both the
 * bypass search and the number walk skip those and nothing else. A FiniteNumbers keeps the unread
 * rest of its line as a view, so the line must outlive it, and each call to next consumes one
 * token.
 */
#include "core/text/text_services.h"

#include <charconv>
#include <cmath>

#include "core/text/small_ops.h"

namespace porterly::core {

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}
}  // namespace

std::pair<std::string, bool> clean_reaper_name(std::string_view text) {
    std::string cleaned = reaper_safe_text(text);
    // The comparison runs before the move in the return, so changed is false exactly when
    // reaper_safe_text gave back the same bytes.
    bool changed = cleaned != text;
    return {std::move(cleaned), changed};
}

std::optional<std::size_t> find_bypass_line(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Trimming first lets an indented "BYPASS 1 0" match, while a line that is only "BYPASS"
        // fails because the trailing blank the test needs has been trimmed away.
        if (trim(lines[i]).starts_with("BYPASS ")) return i;
    }
    return std::nullopt;
}

std::optional<double> FiniteNumbers::next(bool& failed) {
    while (!rest_.empty() && is_blank(rest_.front())) rest_.remove_prefix(1);
    // Only blanks remain, so the walk ends without raising failed.
    if (rest_.empty()) return std::nullopt;
    std::size_t end = 0;
    while (end < rest_.size() && !is_blank(rest_[end])) ++end;
    std::string_view token = rest_.substr(0, end);
    rest_.remove_prefix(end);

    // from_chars takes no leading "+"; a lone sign is still refused below.
    std::string_view digits = token.starts_with('+') ? token.substr(1) : token;
    double value = 0.0;
    auto [parsed_end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Each clause refuses one case: "+-3" leaves digits "-3", whose sign no longer matches the
    // token's; a lone "+" leaves empty digits; "1e999" makes from_chars report out of range; "inf"
    // and "nan" parse but are not finite.
    if (error != std::errc{} || parsed_end != digits.data() + digits.size() || digits.empty() ||
        digits.starts_with('-') != token.starts_with('-') || !std::isfinite(value)) {
        failed = true;
        // Clearing the rest makes every later call return nullopt, so a failure also ends the
        // walk.
        rest_ = {};
        return std::nullopt;
    }
    return value;
}

}  // namespace porterly::core
