#pragma once
// Moving the jobs an earlier preview build left beside our data folder into our own jobs
// folder, with a receipt of what was moved, what was left and why.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/records/record_fields.h"
#include "desktop/jobs/advised_error.h"

namespace porterly::desktop {

struct Receipt {
    std::string from;
    std::vector<std::string> moved;
    std::vector<std::string> conflicts;
    std::vector<std::string> left_behind;
    bool complete = true;

    bool operator==(const Receipt&) const = default;
};

constexpr auto record_members(core::RecordTag<Receipt>) {
    using core::required;
    return std::tuple(required("from", &Receipt::from), required("moved", &Receipt::moved),
                      required("conflicts", &Receipt::conflicts), required("left_behind", &Receipt::left_behind),
                      required("complete", &Receipt::complete));
}

std::string receipt_text(const Receipt& receipt);
// Exactly the five keys; anything else is refused with a text naming "struct Receipt".
std::expected<Receipt, std::string> parse_receipt(std::string_view text);

// "migration-receipt.json" through its ".next" file and a rename.
std::expected<void, HostFailure> write_migration_receipt(const std::filesystem::path& data_folder,
                                                         const Receipt& receipt);

struct MigrationPlaces {
    std::filesystem::path data_folder;    // ours
    std::filesystem::path earlier_jobs;   // the earlier build's jobs folder
    std::vector<std::filesystem::path> leftovers;  // its other folders, reported when they exist
};

// The earlier build's places for this user; none when the data folder has no parent or the home
// folder is unknown.
std::optional<MigrationPlaces> earlier_build_places(const std::filesystem::path& data_folder,
                                                    const std::optional<std::filesystem::path>& home);

// Nothing to do (no earlier jobs folder) gives no receipt. A stop gives the failure to record.
std::expected<std::optional<Receipt>, HostFailure> migrate_earlier_jobs(const MigrationPlaces& places);

}  // namespace porterly::desktop
