#pragma once
// What a conversion report calls kept exactly, checked against the copy as read back: the
// whole-conversion tests of every route share these comparisons.

#include <filesystem>
#include <set>
#include <vector>

#include "core/adapters/adapters.h"
#include "core/report/ledger.h"

namespace porterly::formats::testing {

struct Project {
    core::SessionModel session;
    core::TimingSet timing;
    std::vector<core::AutomationLane> lanes;
};

// The notes of each track that holds any, in track order: a copy may leave out the tracks
// without notes (or move them to other files) and still keep every note where it was.
std::vector<std::vector<core::NoteItem>> notes_of_tracks_with_notes(const core::SessionModel& session);

// The time signatures, none standing for 4/4 from the start (where every project begins).
std::vector<core::MeterPoint> meter_or_four_four(const core::TimingSet& timing);

// Session, timing and automation as the reader gives them (a failure is a test failure).
Project read_project(const core::SourceAdapter& reader, const std::filesystem::path& path);

// For every ledger entry of fate transferred, the copy holds what the source held; answers the
// elements so checked. An element the comparisons do not know is a test failure.
std::set<core::Element> expect_kept_exactly(const std::vector<core::Entry>& ledger, const Project& source,
                                            const Project& copy);

}  // namespace porterly::formats::testing
