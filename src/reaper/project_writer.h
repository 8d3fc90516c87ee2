#pragma once
// Writes a new REAPER project from the session model: the project text "session.rpp" built from
// fixed line templates, a "media" folder with a checked copy of every audio file the clips play,
// and the report notes of what had to change on the way.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/adapters.h"
#include "core/errors/result.h"
#include "core/files/project_folder.h"
#include "core/model/session_model.h"

namespace porterly::reaper {

inline constexpr std::string_view reaper_project_file_name = "session.rpp";

// One audio file to copy into the new project.
using ReaperMediaCopy = core::MediaCopy;

// Everything the write puts on disk, built in memory first.
struct ReaperProjectPlan {
    std::vector<std::string> text;        // "session.rpp" in pieces, one after another
    std::vector<ReaperMediaCopy> media;   // in order of first use
    std::vector<core::Entry> notes;       // report notes

    // The pieces of the text joined.
    std::string whole_text() const;
};

// The project text, the media to copy and the notes; nothing is written. Refused when the clips
// mix sample rates or name a missing track, when a note ends past the 64-bit timeline or holds a
// MIDI value REAPER cannot hold, when an automation lane fails its checks or moves the volume
// above +12 dB, and when the text passes the shared size limit.
// One REAPER project plays its audio at one sample rate: refused when the clips' files differ. The
// review of a conversion to REAPER asks this first, so a refusal the writer would make comes early.
core::Status check_one_sample_rate(std::span<const core::AudioClip> clips);

core::Result<ReaperProjectPlan> compose_reaper_project(const core::SessionModel& session,
                                                       std::span<const core::AudioClip> clips,
                                                       const core::TimingSet& timing,
                                                       std::span<const core::AutomationLane> lanes,
                                                       const core::PluginSet& plugins);

// Composes the project, then creates `output` (and its missing parents), copies the media with
// their SHA-256 re-checked and writes "session.rpp". On a refusal everything this call created is
// removed again, so a failed write leaves nothing behind.
core::Result<core::WrittenProject> write_reaper_project(const core::SessionModel& session,
                                                        std::span<const core::AudioClip> clips,
                                                        const core::TimingSet& timing,
                                                        std::span<const core::AutomationLane> lanes,
                                                        const core::PluginSet& plugins,
                                                        const std::filesystem::path& output);

// "media/" + the number (at least four digits) + "-" + the file's name with every character other
// than an ASCII letter, digit, "-" or "." replaced by "_" ("media" when the path has no name).
std::string reaper_media_name(std::size_t number, const std::filesystem::path& source);

// An Audio Unit effect the writer can put into an effect chain with its settings: saved settings,
// a four-byte maker code and an identifier of two four-byte codes around one "/".
bool is_writable_au_effect(const core::PluginEntry& entry);

}  // namespace porterly::reaper
