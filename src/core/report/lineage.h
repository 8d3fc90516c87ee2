#pragma once
// The history carried beside every converted copy ("porterly-lineage.json") and the origin
// record that ties a handoff folder to the exact source it was made from.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/report/ledger.h"
#include "core/errors/result.h"

namespace porterly::core {

inline constexpr std::string_view lineage_file_name = "porterly-lineage.json";
inline constexpr std::string_view lineage_writer_version = "1.0.0";

struct Lineage {
    std::uint32_t schema = 1;
    std::string origin_format;
    std::optional<std::string> origin_fingerprint;  // SHA-256 of the first source's main file
    std::string porterly_version{lineage_writer_version};
    std::uint32_t generation = 0;  // conversions between the first source and this copy
    std::vector<std::string> chain;
    std::vector<Entry> losses;  // at most one per element, approximated or lost
    bool operator==(const Lineage&) const = default;
};

struct OriginParent {
    std::uint16_t version = 0;
    std::string handoff_id;
    std::string source_sha256;
    std::uint16_t profile_schema = 0;
    bool operator==(const OriginParent&) const = default;
};

struct Origin {
    std::uint16_t version = 0;
    std::string handoff_id;
    std::string source_sha256;
    std::uint16_t profile_schema = 0;
    std::optional<OriginParent> parent;
    bool operator==(const Origin&) const = default;
};

Lineage start_lineage(std::string_view origin_format, std::optional<std::string> fingerprint);

// One more generation through `destination`; keeps the worst approximated or lost fate per element.
Lineage extend_lineage(const Lineage& earlier, std::string_view destination, std::span<const Entry> entries);

// Two-space indented JSON, keys in field order.
std::string write_lineage(const Lineage& lineage);

// Reads a lineage record; unknown keys are skipped. Errors are the JSON reader's texts.
std::expected<Lineage, std::string> parse_lineage(std::string_view text);

// The worker's read before a conversion: the record beside the source, or a new one whose
// fingerprint is the SHA-256 of `main_file` (none when it cannot be read).
Result<Lineage> read_source_lineage(const std::filesystem::path& source, std::string_view format_id,
                                    const std::filesystem::path& main_file);

}  // namespace porterly::core
