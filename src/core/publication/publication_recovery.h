#pragma once
// Judging a hidden workspace that an interrupted publication left behind: it is removed when its
// work is provably abandoned or provably already in place; otherwise everything stays and the
// user is told what to do. Recovery never publishes anything.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/publication/publication_records.h"
#include "core/errors/result.h"

namespace porterly::core {

inline constexpr std::string_view abandoned_stage_removed = "ABANDONED_STAGE_REMOVED";
inline constexpr std::string_view committed_output_verified = "COMMITTED_OUTPUT_VERIFIED";

struct RecoveryOutcome {
    std::filesystem::path output;  // the journal's output path; empty when no journal was written
    std::string status;            // abandoned_stage_removed or committed_output_verified
    std::string message;           // what the user reads with the status
    bool operator==(const RecoveryOutcome&) const = default;
};

// Every problem it returns has the code RECOVERY_REQUIRED.
Result<RecoveryOutcome> recover_publication(const std::filesystem::path& workspace);

// Checks a payload (the workspace's "payload", or the output after a commit) against the journal:
// same kind, same folder identity, same files with the same sizes and digests.
Status verify_payload(const std::filesystem::path& payload, const Journal& journal);

// Relative path ("/" between parts) to the full path of a regular file.
using PayloadInventory = std::map<std::string, std::filesystem::path>;

// Adds the regular files below root / relative_folder; enters only folders the journal names.
Status walk_payload_inventory(const std::filesystem::path& root, const std::string& relative_folder,
                              PayloadInventory& inventory, const std::map<std::string, JournalEntry>& entries);

// Equal when their components are equal: repeated slashes, a trailing slash and "." parts do not count.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
// Both absent, or both present and the same path.
bool same_parent(const std::optional<std::filesystem::path>& a, const std::optional<std::filesystem::path>& b);
// The path without its last component; none when it has no component.
std::optional<std::filesystem::path> parent_folder_of(const std::filesystem::path& path);

}  // namespace porterly::core
