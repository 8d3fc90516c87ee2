/*
 * Publishes a conversion's payload in stages. The paths are checked, the destination is normalised
 * and must not exist, and a journal listing every file's planned size and digest opens a hidden
 * workspace. The entries are then written in parallel into its payload folder and synchronised,
 * and the journal is rewritten with that folder's identity before the optional check runs. Any
 * failure before the commit hands the workspace and lease to cleanup_working_folder; after that,
 * commit_conversion owns them.
 */
#include "core/publication/publication.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "core/errors/cancellation.h"
#include "core/files/output_path.h"
#include "core/files/portable_paths.h"
#include "core/publication/publication_commit.h"
#include "core/publication/publication_files.h"
#include "core/publication/publication_journal.h"
#include "core/publication/publication_workspace.h"
#include "core/errors/sequence_step.h"
#include "core/bytes/sha256.h"
#include "core/text/small_ops.h"
#include "platform/files.h"

namespace porterly::core {

namespace fs = std::filesystem;

namespace {

// Full Unicode lower-casing; bytes that are not UTF-8 keep their value, ASCII letters lowered.
std::string lower_case_form(const std::string& path) {
    // Text that is not valid UTF-8 cannot go through g_utf8_strdown, so only its ASCII letters are
    // lowered.
    if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) return lower_ascii(path);
    // g_utf8_strdown returns a newly allocated string, which is copied into the result and then
    // freed.
    gchar* lowered = g_utf8_strdown(path.data(), static_cast<gssize>(path.size()));
    std::string text(lowered);
    g_free(lowered);
    return text;
}

// This is the size and digest the journal records before anything is written. Bytes are hashed
// here in memory, while copies take their reviewed values, which copy_source_audio later compares
// with the bytes it actually copied.
JournalEntry planned_entry(const PayloadEntry& entry) {
    if (const auto* bytes = std::get_if<PayloadBytes>(&entry)) return {bytes->bytes.size(), sha256_hex(bytes->bytes)};
    if (const auto* asset = std::get_if<PayloadAssetCopy>(&entry)) return {asset->audio.size, asset->audio.sha256};
    const auto& snapshot = std::get<PayloadSnapshotCopy>(entry).snapshot;
    return {snapshot.size, snapshot.sha256};
}

Status write_payload_entry(const PayloadEntry& entry, const fs::path& target) {
    if (const auto* bytes = std::get_if<PayloadBytes>(&entry)) return write_file_durably(target, bytes->bytes);
    if (const auto* asset = std::get_if<PayloadAssetCopy>(&entry))
        return copy_source_audio(asset->audio.path, asset->audio.size, asset->audio.sha256, target);
    const auto& copy = std::get<PayloadSnapshotCopy>(entry);
    return copy_source_audio(copy.source, copy.snapshot.size, copy.snapshot.sha256, target);
}

// Creates the folders between `root` and the file at `relative` that are not there yet.
Status make_parent_folders(const fs::path& root, std::string_view relative) {
    fs::path folder = root;
    std::size_t at = 0;
    // For "a/b/c.wav" the loop stops at each slash, making root/a and then root/a/b. The part
    // after the last slash is the file and is never made.
    for (std::size_t slash = relative.find('/'); slash != std::string_view::npos; slash = relative.find('/', at)) {
        folder /= relative.substr(at, slash - at);
        at = slash + 1;
        auto made = platform::make_folder(folder, 0777);
        // EEXIST is accepted because an earlier entry, or another worker running at the same time,
        // may already have made the folder.
        if (!made && made.error() != EEXIST)
            return std::unexpected(file_operation_problem(IoError::from_errno(made.error())));
    }
    return {};
}

// Writes every entry, a few at a time: a copy spends its time hashing and each file's flush waits
// for the drive, so other files are hashed meanwhile. The problem of the first failed entry in
// payload order is returned; once one fails no further entry is started.
Status write_entries(const fs::path& payload_folder, const Payload& payload) {
    std::vector<const Payload::value_type*> entries;
    for (const auto& item : payload) entries.push_back(&item);
    std::vector<ProblemSlot> problems(entries.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        while (!failed.load()) {
            // fetch_add hands each index to exactly one worker, and an index past the end ends
            // that worker.
            std::size_t index = next.fetch_add(1);
            if (index >= entries.size()) return;
            const auto& [relative, entry] = *entries[index];
            Status written = make_parent_folders(payload_folder, relative);
            if (written) written = write_payload_entry(entry, payload_folder / relative);
            if (!written) {
                problems[index] = std::move(written).error();
                // Workers look at the flag only before claiming an entry, so entries already in
                // progress elsewhere still finish and may record problems of their own.
                failed.store(true);
            }
        }
    };
    // This allows up to three helper threads besides the caller. With 8 hardware threads, min(8,
    // 4) - 1 gives 3; with an unknown count (0), max(1, 0) = 1 gives none.
    const std::size_t helpers = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), 4) - 1;
    {
        // Closing this scope joins every jthread, so the problems are read only after all work has
        // stopped.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < std::min(helpers, entries.size()); ++i) {
            // Without another thread this one does all the work.
            try {
                threads.emplace_back(work);
            } catch (const std::system_error&) {
                break;
            }
        }
        work();
    }
    // The lowest index with a problem wins, so the answer is the earliest failed entry in payload
    // order, not the first to fail in time.
    for (ProblemSlot& problem : problems)
        if (problem) return std::unexpected(std::move(*problem));
    return {};
}

fs::path parent_of_target(const fs::path& root, std::string_view relative) {
    std::size_t slash = relative.rfind('/');
    return slash == std::string_view::npos ? root : root / relative.substr(0, slash);
}

// Steps from the payload folder to the second journal; the caller removes the workspace on failure.
Status write_payload(const fs::path& workspace, const Payload& payload, Journal& journal) {
    const fs::path payload_folder = workspace / payload_folder_name;
    if (auto made = platform::make_folder(payload_folder, 0777); !made)
        return std::unexpected(file_operation_problem(IoError::from_errno(made.error())));
    TRY(write_entries(payload_folder, payload));
    std::set<fs::path> folders;
    for (const auto& [relative, entry] : payload) folders.insert(parent_of_target(payload_folder, relative));
    folders.erase(payload_folder);  // synchronised last, below
    for (const fs::path& folder : folders) TRY(sync_folder_durably(folder));
    TRY(sync_folder_durably(payload_folder));
    // The identity is taken only after every file and folder has been synchronised, in line with
    // the journal's rule that it is set once the payload is complete.
    journal.identity = TRY(folder_identity(payload_folder));
    return write_journal(workspace, journal);
}

}  // namespace

// Works in two passes. The first validates each path and maps its lower-cased form to the path,
// refusing a second path with the same form; the second catches a file standing where a folder
// must be.
Status check_payload_paths(const Payload& payload) {
    std::map<std::string, std::string> lowered;  // lower-case form to path
    for (const auto& [relative, entry] : payload) {
        TRY(validate_relative_path(relative));
        auto [found, added] = lowered.emplace(lower_case_form(relative), relative);
        if (!added)
            return std::unexpected(refuse(
                "validate output paths", found->second + " / " + relative,
                "The app assigned two file paths that differ only by letter case; these collide on a "
                "case-insensitive drive",
                "Keep the original session and this diagnostic report. The converter must assign distinct output "
                "paths before retrying into a fresh folder; no existing file was overwritten"));
    }
    for (const auto& [form, relative] : lowered) {
        // Each prefix that ends before a slash names a folder, and a file with that lower-cased
        // form clashes with it. For example, "Drums" and "drums/kick.wav" clash because the prefix
        // "drums" is found in the map.
        for (std::size_t slash = form.find('/'); slash != std::string::npos; slash = form.find('/', slash + 1)) {
            auto file = lowered.find(form.substr(0, slash));
            if (file == lowered.end()) continue;
            return std::unexpected(refuse("validate output paths", file->second + " / " + relative,
                                          "The app assigned the same path to a file and a folder",
                                          "Keep the original session and report these conflicting paths. The "
                                          "converter must assign separate paths before retrying; no output was "
                                          "published"));
        }
    }
    return {};
}

Status publish_conversion(const fs::path& output, const Payload& payload, const PreCommitCheck& check) {
    TRY(check_cancelled());
    TRY(check_payload_paths(payload));
    const fs::path normalized = TRY(normalize_output_path(output));
    TRY(check_name_length(normalized));
    struct stat status {};
    // lstat does not follow links, so even a symbolic link at the output, dangling or not, counts
    // as existing and is refused.
    if (::lstat(normalized.c_str(), &status) == 0) return std::unexpected(refuse_existing_output(normalized));
    const fs::path parent = normalized.parent_path();
    TRY(probe_destination(parent));

    Journal journal;
    journal.requires_review = static_cast<bool>(check);
    journal.output = normalized.native();
    // Every planned entry is listed before any file is written, so the journal given to
    // open_publication already covers the whole payload.
    for (const auto& [relative, entry] : payload) {
        TRY(validate_relative_path(relative));
        journal.entries.emplace(relative, planned_entry(entry));
    }
    OpenPublication opened = TRY(open_publication(parent, journal));

    // Writing, the late cancellation check and the optional check form one step, so a failure in
    // any of them takes the same cleanup path.
    auto prepared = [&]() -> Status {
        TRY(write_payload(opened.workspace, payload, journal));
        TRY(check_cancelled());
        // The check runs once, only after the payload and its journal are durable, so it sees the
        // finished copy.
        if (check) TRY(check());
        return {};
    }();
    if (!prepared)
        return std::unexpected(cleanup_working_folder(opened.workspace, opened.lease, std::move(prepared).error()));

    // From here on the workspace stays unless the commit itself removes it.
    return commit_conversion(opened.workspace, opened.lease, opened.workspace / payload_folder_name, normalized, parent);
}

Status publish_without_check(const fs::path& output, const Payload& payload) {
    return publish_conversion(output, payload, {});
}

}  // namespace porterly::core
