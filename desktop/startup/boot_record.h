#pragma once
// "boot.log": one line per start-up stage or fact that the page reports, kept small.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace porterly::desktop {

// Appends the line; a file over 8192 bytes is first cut to its last 100 lines. The failure is
// "The start-up record could not be kept.".
std::expected<void, std::string> write_boot_record(const std::filesystem::path& folder, std::string_view line);

// Whole seconds since 1970; 0 before it.
std::int64_t now_seconds();

bool is_boot_stage(std::string_view stage);
bool is_boot_fact(std::string_view name);
// 1 to 24 bytes of ASCII letters, digits, "-" and ".".
bool is_boot_fact_value(std::string_view value);

}  // namespace porterly::desktop
