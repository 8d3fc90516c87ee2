#pragma once
// What a publication writes and keeps: the payload it is given, the journal in its hidden
// workspace, and the pointer the worker finds it by.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/files/file_snapshot.h"
#include "core/media/media_check.h"

namespace porterly::core {

inline constexpr std::string_view workspace_name_prefix = ".porterly-job-";
inline constexpr std::string_view lease_file_name = "lease";
inline constexpr std::string_view journal_file_name = "journal.json";
inline constexpr std::string_view journal_temporary_name = "journal.next";
inline constexpr std::string_view payload_folder_name = "payload";
inline constexpr std::string_view publication_pointer_name = "publication.json";
inline constexpr std::uint32_t journal_version = 1;

// Where a folder lives on its drive. The device number is the whole 64-bit number of the
// platform, written and compared unchanged.
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const Identity&) const = default;
};

struct JournalEntry {
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
    bool operator==(const JournalEntry&) const = default;
};

struct Journal {
    bool requires_review = false;  // a pre-commit check ran: a complete payload waits for a fresh review
    bool building = false;         // the writer lists its files only after writing them
    std::uint32_t version = journal_version;
    std::string output;            // the normalised output path
    bool folder = true;            // false: the payload is one file, its entry named "file"
    std::optional<Identity> identity;  // the payload folder's, once the payload is complete
    std::map<std::string, JournalEntry> entries;  // relative path ("/" between parts) to the file
    bool operator==(const Journal&) const = default;
};

// Read back as paths: a member holding a NUL is refused, since it would name another file.
struct PublicationPointer {
    std::filesystem::path job;     // the hidden workspace
    std::filesystem::path output;  // the normalised output path
    bool operator==(const PublicationPointer&) const = default;
};

// A payload file given by its contents.
struct PayloadBytes {
    std::string bytes;
};
// A reviewed source file, copied and checked against its reviewed size and digest.
struct PayloadAssetCopy {
    InspectedSourceAudio audio;
};
struct PayloadSnapshotCopy {
    std::filesystem::path source;
    FileSnapshot snapshot;
};
using PayloadEntry = std::variant<PayloadBytes, PayloadAssetCopy, PayloadSnapshotCopy>;

// Relative path to entry, in the byte order of the paths.
using Payload = std::map<std::string, PayloadEntry>;

}  // namespace porterly::core
