/*
 * run_conversion runs a conversion in a fixed order. It checks the destination, the edition
 * limits, timing and mix, then prepares the working copy. Next it checks the output path, the
 * destination folder and the free space, before opening a publication workspace in the output's
 * parent folder. The destination adapter writes into a payload folder there. seal_payload lists,
 * hashes and syncs that folder and writes the journal, and only then does commit_conversion move
 * it into place. A failure after the workspace opens goes to cleanup_working_folder.
 * convert_session wraps all of this so every returned problem's advice opens with the unchanged
 * sentence.
 */
#include "core/pipeline/route_pipeline.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <utility>

#include "core/errors/cancellation.h"
#include "core/files/output_path.h"
#include "core/files/portable_paths.h"
#include "core/publication/publication_commit.h"
#include "core/publication/publication_files.h"
#include "core/publication/publication_journal.h"
#include "core/publication/publication_workspace.h"
#include "core/pipeline/route_pipeline_working.h"

namespace porterly::core {

namespace fs = std::filesystem;

namespace {

// This advice goes only with refusals raised while walking the written payload. The removal it
// promises is done by run_conversion through cleanup_working_folder when sealing fails.
constexpr std::string_view unpublished_advice =
    "Your project is not changed. Nothing was published and the unfinished copy was removed. Choose a new empty "
    "folder, then convert again";

Problem refuse_payload(const fs::path& output, std::string_view message) {
    return refuse("convert session", output.native(), message, unpublished_advice);
}

// Recursive depth-first listing. Relative names use "/" and start empty at the root, giving "a"
// and then "a/b.wav". The first link, special file or non-UTF-8 name ends the whole walk with a
// refusal.
Status walk_folder(const fs::path& root, const std::string& relative_folder, const fs::path& output, PayloadFiles& files) {
    const fs::path folder = relative_folder.empty() ? root : root / relative_folder;
    DirectoryEntryNames names(folder);
    std::optional<IoError> listing_error;
    while (auto name = names.next(listing_error)) {
        std::string relative = relative_folder.empty() ? *name : relative_folder + "/" + *name;
        struct stat status {};
        // lstat reports a symbolic link as a link rather than following it, so the link branch
        // below can see it.
        if (::lstat((folder / *name).c_str(), &status) != 0)
            return std::unexpected(file_operation_problem(IoError::from_errno(errno)));
        if (S_ISDIR(status.st_mode)) {
            TRY(walk_folder(root, relative, output, files));
        } else if (S_ISLNK(status.st_mode)) {
            return std::unexpected(refuse_payload(output, "The new project holds a symbolic link, which Porterly does not publish"));
        } else if (!S_ISREG(status.st_mode)) {
            return std::unexpected(refuse_payload(output, "The new project holds something that is neither a file nor a folder"));
        } else if (!g_utf8_validate(relative.data(), static_cast<gssize>(relative.size()), nullptr)) {
            return std::unexpected(refuse_payload(output, "The new project holds a file name that is not valid text"));
        } else {
            files.emplace(std::move(relative), static_cast<std::uint64_t>(status.st_size));
        }
    }
    // names.next stops on a read failure and records it here; without this check a partly read
    // folder would count as complete.
    if (listing_error) return std::unexpected(file_operation_problem(*listing_error));
    return {};
}

fs::path parent_of_file(const fs::path& root, const std::string& relative) {
    // Example: "audio/take.wav" gives root/audio, and "song.xml", which has no slash, gives root
    // itself.
    std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? root : root / relative.substr(0, slash);
}

// The written project's path moved from the payload to the published output.
fs::path published_path(const fs::path& project, const fs::path& payload, const fs::path& output) {
    // Example: with payload /w/payload, a project at /w/payload/Song/Song.xml becomes
    // output/Song/Song.xml. The payload itself becomes output, and a path outside the payload is
    // returned unchanged.
    fs::path relative = project.lexically_relative(payload);
    if (relative.empty() || *relative.begin() == "..") return project;
    if (relative == ".") return output;
    return output / relative;
}

// Steps 17 to 21: the payload as written, hashed once and synchronised, in the second journal.
Status seal_payload(const fs::path& workspace, const fs::path& payload, const fs::path& output, Journal journal) {
    TRY(check_cancelled());
    PayloadFiles files = TRY(walk_payload(payload, output));
    // The lineage record is the pipeline's own: a writer that wrote nothing else wrote no project.
    if (files.empty() || (files.size() == 1 && files.contains(std::string(lineage_file_name))))
        return std::unexpected(refuse_payload(output, "The new project holds no files"));
    // Each listed name is checked as a portable relative path before its content is hashed. The
    // hash goes into the journal entries keyed by that name.
    for (const auto& [relative, size] : files) {
        TRY(validate_relative_path(relative));
        journal.entries.emplace(relative, TRY(hash_payload_file(payload / relative)));
    }
    // Each folder once, the payload's own last.
    std::set<fs::path> folders;
    // A top-level file's parent is the payload itself. It is erased from the set and synced after
    // all other folders, so the payload's own entries are made durable last.
    for (const auto& [relative, size] : files) folders.insert(parent_of_file(payload, relative));
    folders.erase(payload);
    for (const fs::path& folder : folders) TRY(sync_folder_durably(folder));
    TRY(sync_folder_durably(payload));
    // The journal arrives marked as building. It is written as finished, with the payload's folder
    // identity, only after every file and folder has been synced.
    journal.building = false;
    journal.identity = TRY(folder_identity(payload));
    TRY(write_journal(workspace, journal));
    // A cancellation that arrives during hashing or syncing is caught here, before run_conversion
    // commits.
    return check_cancelled();
}

// The working copy on the destination's grid, its lanes and plug-in chains re-addressed, grouped
// as the writer and the report take them.
Result<ReportInput> prepare_input(const DestinationAdapter& destination, std::string_view destination_id,
                                  SessionModel session, TimingSet timing, SourceExtras extras) {
    ReportInput input;
    // The capabilities stored here decide below whether automation lanes and plug-in chains are
    // accepted.
    input.destination = {&destination, std::string(destination_id), capabilities_of(destination)};
    // The source session's track count, passed to the lane and plug-in steps alongside the working
    // copy.
    const std::uint64_t session_tracks = session.tracks.size();
    WorkingCopy copy = make_working_copy(session, std::move(timing), destination);
    // Moving onto a new grid can put two changes on one tick. The order is checked again only
    // then, because check_timing_and_mix already checked the source order.
    if (copy.grid.changed) TRY(check_order_on_grid(copy.timing));
    const DestinationCapabilities& carries = input.destination.carries;
    PreparedLanes lanes = TRY(prepare_lanes(extras.lanes, session_tracks, copy, session.ticks_per_quarter, destination,
                                            carries.automation));
    PreparedPlugins plugins = TRY(prepare_plugins(extras.plugins, session_tracks, copy, carries.plugins));

    // copy.order lists source track indices in the copy's order, so entry i of the result is the
    // mix for the copy's track i.
    if (!copy.timing.mix_states.empty()) {
        std::vector<MixState> ordered;
        for (std::uint64_t track : copy.order) ordered.push_back(copy.timing.mix_states[track]);
        copy.timing.mix_states = std::move(ordered);
    }
    // The writer takes its clips as writer_clips(); its session holds none.
    input.source = {std::move(session.notes), std::move(extras), std::move(copy.timing),
                    std::exchange(copy.session.audio_clips, {})};
    // The working session moves to the writer after its clips were taken into the source group.
    // The accepted lanes and the writer's plug-in chains go with it.
    input.writer = {std::move(copy.session), std::move(lanes.accepted), std::move(plugins.for_writer)};
    // Track renames, the grid change, the refused lanes and the counts of lanes and plug-ins on
    // unwritten tracks go to the report.
    input.changes = {copy.named_tracks, copy.numbered_tracks, copy.grid, std::move(lanes.refused),
                     lanes.of_tracks_not_written, plugins.of_tracks_not_written};
    return input;
}

Result<ConvertedSession> run_conversion(const AdapterRegistry& registry, SessionModel session, TimingSet timing,
                                        SourceExtras extras, Lineage lineage, std::string_view destination_id,
                                        std::string_view edition, const fs::path& output) {
    report_progress("checking", 0, 0);
    const DestinationAdapter* destination = find_destination_adapter(registry, destination_id);
    // An unknown destination id is refused before any limits or files are looked at.
    if (destination == nullptr)
        return std::unexpected(refuse_convert_session(destination_id, "Porterly cannot write this kind of session yet",
                                                      "Choose a supported destination"));
    // An edition named "unknown" gets limits built from the destination's listed editions, as
    // edition_limits shows.
    const Edition limits = TRY(edition_limits(registry, destination_id, edition));
    TRY(check_timing_and_mix(session, timing));
    // Limits are checked on the source tracks. A track with both audio and notes counts twice in
    // the total when the destination splits such tracks.
    TRY(check_edition_track_counts(limits, session.tracks, session.audio_clips, destination->splits_mixed_tracks()));

    ReportInput input =
        TRY(prepare_input(*destination, destination_id, std::move(session), std::move(timing), std::move(extras)));
    input.lineage = std::move(lineage);
    input.output = output;
    // The estimate is taken from the prepared writer input, so grid and track changes are
    // included.
    const std::uint64_t estimate =
        estimate_output_size(input.writer_clips(), input.writer.session, input.writer_timing(), *destination);

    TRY(check_cancelled());
    const fs::path normalized = TRY(normalize_output_path(output));
    TRY(check_name_length(normalized));
    const fs::path parent = normalized.parent_path();
    if (parent.empty())
        return std::unexpected(refuse_convert_session(output.native(), "The chosen place has no folder to save into",
                                                      "Choose a new output inside an existing folder"));
    struct stat status {};
    // Any existing entry is refused, including a dangling link, which lstat still finds.
    if (::lstat(normalized.c_str(), &status) == 0) return std::unexpected(refuse_existing_output(normalized));
    TRY(probe_destination(parent));
    // The estimate is compared with the space on the parent's volume. If the statistics cannot be
    // read, the check passes.
    TRY(check_free_space(parent, estimate));

    Journal journal;
    // The journal starts marked as building and is switched to finished only in seal_payload,
    // after the payload is synced.
    journal.building = true;
    journal.output = normalized.native();
    OpenPublication opened = TRY(open_publication(parent, journal));
    const fs::path payload = opened.workspace / payload_folder_name;

    // write_and_report takes the input by move. Its result is kept until after the commit so its
    // project path can be remapped.
    auto converted = write_and_report(std::move(input), payload);
    // Sealing runs only after a successful write. When writing failed, an empty Status fills the
    // slot, so the next check picks whichever step actually failed.
    Status sealed = converted ? seal_payload(opened.workspace, payload, output, journal) : Status{};
    if (!converted || !sealed) {
        Problem failed = converted ? std::move(sealed).error() : std::move(converted).error();
        // Either failure goes to cleanup_working_folder together with the workspace and its lease.
        return std::unexpected(cleanup_working_folder(opened.workspace, opened.lease, std::move(failed)));
    }
    TRY(commit_conversion(opened.workspace, opened.lease, payload, normalized, parent));

    // The writer reported a path inside the payload; after the commit, that project sits under the
    // normalized output.
    converted->project_path = published_path(converted->project_path, payload, normalized);
    report_progress("done", 0, 0);
    return std::move(*converted);
}

}  // namespace

Result<PayloadFiles> walk_payload(const fs::path& payload, const fs::path& output) {
    PayloadFiles files;
    // An empty relative folder starts the walk at the payload root itself.
    TRY(walk_folder(payload, "", output, files));
    return files;
}

Result<ConvertedSession> convert_session(const AdapterRegistry& registry, SessionModel session, TimingSet timing,
                                         SourceExtras extras, Lineage lineage, std::string_view destination,
                                         std::string_view edition, const fs::path& output) {
    // TRY_MAP passes any problem through prefix_unchanged_advice, which adds the unchanged
    // sentence only when the advice does not already open with it, so the sentence never appears
    // twice.
    auto converted = TRY_MAP(run_conversion(registry, std::move(session), std::move(timing), std::move(extras), std::move(lineage),
                                    destination, edition, output), prefix_unchanged_advice);
    return converted;
}

}  // namespace porterly::core
