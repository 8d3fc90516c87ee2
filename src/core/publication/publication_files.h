#pragma once
// The durable file work of a publication: files created new and fully synchronised, reviewed
// source files copied and checked in one pass, folder identities, and the problem that sends
// the user to recovery.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/publication/publication_records.h"
#include "core/errors/result.h"

#include "platform/files.h"

namespace porterly::core {

// Created new (an existing file is an error), written in 1 MiB pieces with the stop check
// before each, flushed to the storage device, closed. A partly written file stays.
Status write_file_durably(const std::filesystem::path& path, std::string_view bytes);

// Copies `source` to `target` (created new) in 64 KiB blocks, hashing the same bytes; a size or
// digest other than the reviewed ones refuses the copy. The target is flushed to the device.
Status copy_source_audio(const std::filesystem::path& source, std::uint64_t reviewed_size,
                         std::string_view reviewed_sha256, const std::filesystem::path& target);

// The full synchronisation of a folder, failing with the file-operation problem.
Status sync_folder_durably(const std::filesystem::path& folder);

// Device and inode of a folder, not followed through a symbolic link.
// Removes a hidden workspace with its journal last: a removal cut short (a crash, a kill) still
// leaves the record that recovery judges the workspace by.
platform::SysStatus remove_workspace_tree(const std::filesystem::path& workspace);

Result<Identity> folder_identity(const std::filesystem::path& folder);

// Flushes a file written into a payload to the storage device, then answers its size (the open
// file's) and SHA-256, read in 1 MiB pieces with the stop check before each. A file a copy
// remembered is answered from that record while it is unchanged, without reading it back.
Result<JournalEntry> hash_payload_file(const std::filesystem::path& path);

// Records the size and digest a copy computed from the very bytes it wrote to `fd`: sealing the
// payload then does not read the file again, and flushes it only when `synced` is false (a copy
// that only started its writeback lets the device work while the next file is copied).
void remember_copied_file(int fd, const JournalEntry& entry, bool synced);

// The display text of a failed lock.
std::string lock_failure_text(int error);

// A RECOVERY_REQUIRED problem (operation "recover publication"); the message is the cause in
// plain words and the detail the cause unchanged.
Problem recovery_required_problem(const std::filesystem::path& path, std::string_view cause);
Problem recovery_required_problem(const std::filesystem::path& path, const IoError& cause);
Problem recovery_required_problem(const std::filesystem::path& path, const Problem& cause);

inline constexpr std::string_view recovery_advice =
    "Your project is not changed. Wait for the running conversion to finish, then recover it from Recent jobs & "
    "recovery. Anything Porterly cannot check is left as it is";


}  // namespace porterly::core
