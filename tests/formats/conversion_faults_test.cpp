// Every fault point of a small REAPER to REAPER conversion: each named file-system call, at each
// occurrence, fails with EIO or ends the process just before or just after it. After recovery of
// whatever workspace is left, the destination holds nothing or the whole copy, the source is
// unchanged and no folder of ours remains beside the output. ./test runs the first and last
// occurrence of every call; scripts/fault-matrix sets PORTERLY_FAULT_MATRIX=full for all of them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/adapters/adapter_registry.h"
#include "core/files/output_path.h"
#include "core/pipeline/route_pipeline.h"
#include "core/publication/publication_recovery.h"
#include "core/report/lineage.h"
#include "core/publication_fixtures.h"
#include "formats/registry.h"
#include "kept_exactly.h"
#include "platform/fault_points.h"
#include "support/in_child.h"
#include "support/temp_dir.h"
#include "support/wav_fixture.h"

namespace porterly::formats {
namespace {

namespace fs = std::filesystem;
using platform::FaultAction;
using platform::FaultPlan;
using porterly::testing::hidden_workspaces;
using porterly::testing::read_tree;
using porterly::testing::TempDir;
using porterly::testing::write_file;

constexpr std::string_view small_project = R"rpp(<REAPER_PROJECT 0.1 "7.80/linux-x86_64" 1700000000
  TEMPO 120 4 4
  SAMPLERATE 48000 0 0
  MARKER 1 1 "Verse" 0 0 1 B {AAAAAAAA-0000-4000-8000-000000000001} 0
  <TRACK {B0000000-0000-4000-8000-000000000001}
    NAME "Drums"
    <ITEM
      POSITION 0.5
      LENGTH 0.1
      <SOURCE WAVE
        FILE "audio/kick.wav"
      >
    >
  >
  <TRACK {B0000000-0000-4000-8000-000000000002}
    NAME "Bass"
    <ITEM
      POSITION 1
      LENGTH 0.2
      <SOURCE WAVE
        FILE "audio/bass.wav"
      >
    >
  >
>
)rpp";

class ConversionFaults : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(dir / "source/audio/kick.wav", reaper::testing::wav_file(48'000, 1, 4'800));
        write_file(dir / "source/audio/bass.wav", reaper::testing::wav_file(48'000, 2, 9'600));
        write_file(dir / "source/song.rpp", small_project);
        fs::create_directory(dir / "published");
        const core::SourceAdapter& reader = *core::find_source_adapter(registry, "reaper");
        project = testing::read_project(reader, source_path());
        extras.lanes = project.lanes;
        extras.plugins = reader.read_plugins(source_path(), {}).value();
        extras.automation_left_out = reader.automation_left_out(source_path(), {});
        source_before = read_tree(dir / "source");
    }
    fs::path source_path() const { return dir / "source/song.rpp"; }
    fs::path output() const { return dir / "published/Song copy"; }

    // Empty when the conversion succeeded, else its problem.
    std::string convert() const {
        auto converted = core::convert_session(registry, project.session, project.timing, extras,
                                               core::start_lineage("reaper", std::nullopt), "reaper", "full", output());
        return converted ? std::string() : converted.error().message + " / " + converted.error().item;
    }

    // Every named call of a whole conversion and how often it happens, counted in a child.
    std::map<std::string, unsigned> count_calls() const {
        std::string counted = porterly::testing::in_child([&] {
            platform::start_counting_fault_points();
            std::string failed = convert();
            std::ostringstream out;
            for (const auto& [call, times] : platform::stop_counting_fault_points()) out << call << ' ' << times << '\n';
            return failed.empty() ? out.str() : "conversion failed: " + failed;
        });
        std::map<std::string, unsigned> counts;
        std::istringstream in(counted);
        std::string call;
        unsigned times = 0;
        while (in >> call >> times) counts[call] = times;
        EXPECT_FALSE(counts.empty()) << counted;
        return counts;
    }

    // The conversion under `plan`, recovery of what it left, and the three promises; answers what broke.
    std::string check_case(const FaultPlan& plan) const {
        const int status = porterly::testing::run_with_fault(plan, [&] { ::_exit(convert().empty() ? 0 : 1); });
        std::ostringstream broke;
        if (plan.action == FaultAction::fail ? (status != 0 && status != 1) : status != platform::fault_exit_status)
            broke << "child ended with status " << status << "; ";
        // What the next conversion or start clears: probes and hidden workspaces left behind.
        core::remove_abandoned_probes(dir / "published", std::chrono::seconds(0));
        for (const fs::path& workspace : hidden_workspaces(dir / "published")) {
            auto recovered = core::recover_publication(workspace);
            if (!recovered) broke << "recovery refused: " << recovered.error().message << "; ";
        }
        for (const auto& entry : fs::directory_iterator(dir / "published"))
            if (entry.path() != output()) broke << "left beside the output: " << entry.path().filename() << "; ";
        if (fs::exists(output()) && read_tree(output()) != whole_copy) broke << "the output is not the whole copy; ";
        if (read_tree(dir / "source") != source_before) broke << "the source changed; ";
        return broke.str();
    }

    void clear_destination() const {
        for (const auto& entry : fs::directory_iterator(dir / "published")) fs::remove_all(entry.path());
    }

    // Runs every case of the matrix, the first and last occurrence of each call unless the whole
    // matrix is asked for; answers how many cases ran.
    void run_matrix(bool every_occurrence) {
        ASSERT_EQ(porterly::testing::in_child([&] { return convert(); }), "");
        ASSERT_TRUE(fs::exists(output()));
        whole_copy = read_tree(output());
        clear_destination();

        const auto counts = count_calls();
        // A conversion that publishes makes files, writes, syncs and renames its work into place.
        for (const char* call : {"create_new_file", "write_all", "full_sync", "sync_folder", "rename_exclusive"})
            EXPECT_TRUE(counts.contains(call)) << call;
        unsigned cases = 0;
        for (const auto& [call, times] : counts) {
            std::vector<unsigned> occurrences;
            for (unsigned nth = 1; nth <= times; ++nth)
                if (every_occurrence || nth == 1 || nth == times) occurrences.push_back(nth);
            for (unsigned nth : occurrences)
                for (FaultAction action : {FaultAction::fail, FaultAction::exit_before, FaultAction::exit_after}) {
                    const FaultPlan plan{call, "", nth, action, EIO};
                    std::string broke = check_case(plan);
                    EXPECT_EQ(broke, "") << call << " #" << nth << " of " << times << ", action "
                                         << static_cast<int>(action);
                    clear_destination();
                    ++cases;
                }
        }
        std::string calls;
        for (const auto& [call, times] : counts) calls += " " + call + "=" + std::to_string(times);
        std::printf("[ fault matrix ] %u cases over%s\n", cases, calls.c_str());
    }

    TempDir dir;
    core::AdapterRegistry registry = build_adapter_registry();
    testing::Project project;
    core::SourceExtras extras;
    std::map<std::string, std::string> source_before;
    std::map<std::string, std::string> whole_copy;
};

TEST_F(ConversionFaults, EveryFaultPointLeavesNothingOrTheWholeCopy) {
    const char* matrix = std::getenv("PORTERLY_FAULT_MATRIX");
    run_matrix(matrix != nullptr && std::string_view(matrix) == "full");
}

}  // namespace
}  // namespace porterly::formats
