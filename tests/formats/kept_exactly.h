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

// Session, timing and automation as the reader gives them (a failure is a test failure).
Project read_project(const core::SourceAdapter& reader, const std::filesystem::path& path);

// For every ledger entry of fate transferred, the copy holds what the source held; answers the
// elements so checked. An element the comparisons do not know is a test failure.
std::set<core::Element> expect_kept_exactly(const std::vector<core::Entry>& ledger, const Project& source,
                                            const Project& copy);

}  // namespace porterly::formats::testing
