/*
 * Keeps the most recent fully read Logic project so that repeated operations on one bundle share a
 * single audio collection. The intake is re-read on every call. The cached project is returned
 * only when the bundle, the flex option and the saved settings all match, no audio files were
 * missing, and every collected file's stamp still matches disk. Otherwise the audio is collected
 * again, the collection counter rises, and the new project replaces the cache entry.
 */
#include "logic/media/kept_project.h"

#include <atomic>
#include <mutex>

#include "logic/intake/logic_intake.h"

namespace porterly::logic {

namespace {
// The single cache entry. Its fields are read and written only while lock is held.
struct LastProject {
    std::mutex lock;
    std::filesystem::path bundle;
    bool unstretched_flex = false;
    std::shared_ptr<const KeptProject> project;
};

LastProject& last_project() {
    static LastProject last;
    return last;
}

// Counts fresh collections across all threads. It is read through media_collections_made.
std::atomic<std::uint64_t> collections{0};

// The intake fields that come from the saved settings, besides the document's revision.
bool same_saved_project(const LogicIntake& a, const LogicIntake& b) {
    return a.revision == b.revision && a.sample_rate == b.sample_rate && a.meter_numerator == b.meter_numerator &&
           a.meter_denominator == b.meter_denominator && a.tempo == b.tempo && a.layout_version == b.layout_version;
}
}  // namespace

std::uint64_t media_collections_made() { return collections.load(); }

core::Result<std::shared_ptr<const KeptProject>> read_kept_project(const std::filesystem::path& bundle,
                                                                    bool unstretched_flex) {
    LogicIntake intake = TRY(read_logic_intake_any_rate(bundle));
    LastProject& last = last_project();
    {
        std::lock_guard guard(last.lock);
        // A cached project whose collection recorded missing files is never reused. A project
        // without collected media skips the stamp check.
        if (last.project && last.bundle == bundle && last.unstretched_flex == unstretched_flex &&
            same_saved_project(last.project->intake, intake) && last.project->audio.missing_files == 0 &&
            (!last.project->audio.media || media_unchanged(*last.project->audio.media)))
            return last.project;
    }
    // The lock is not held during collection, so concurrent misses may each collect, and the last
    // one to finish replaces the cache entry.
    auto project = std::make_shared<KeptProject>();
    project->audio = TRY(read_session_audio(bundle, intake, unstretched_flex));
    ++collections;
    for (const Placement& placement : project->audio.placements) project->placed_tracks.insert(placement.track);
    // kept is computed from the intake before the intake is moved into the project.
    project->kept = kept_tracks(intake, project->placed_tracks);
    project->intake = std::move(intake);
    std::lock_guard guard(last.lock);
    last.bundle = bundle;
    last.unstretched_flex = unstretched_flex;
    last.project = project;
    // The caller gets a pointer to const, while the cache keeps the same object, which is not
    // modified after this point.
    return std::shared_ptr<const KeptProject>(project);
}

}  // namespace porterly::logic
