// The whole road of a job without a window: the desktop side starts the real worker for a REAPER
// to REAPER conversion, follows it to its end, checks it with `--check-job`, lists and clears it;
// and workers killed at many moments of a publication leave nothing or the whole copy behind.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "core/text/json.h"
#include "desktop/jobs/job_start.h"
#include "desktop/jobs/recent_jobs.h"
#include "desktop/jobs/saved_job_check.h"
#include "desktop/jobs/saved_records.h"
#include "support/porterly_process.h"
#include "support/wav_fixture.h"
#include "support/temp_dir.h"

namespace porterly::desktop {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// One audio track whose take plays `frames` frames of a stereo 48 kHz file.
std::string project_text(std::uint64_t frames) {
    std::string seconds = std::to_string(static_cast<double>(frames) / 48'000.0);
    return "<REAPER_PROJECT 0.1 \"7.80/linux-x86_64\" 1700000000\n"
           "  TEMPO 120 4 4\n"
           "  SAMPLERATE 48000 0 0\n"
           "  <TRACK {B0000000-0000-4000-8000-000000000001}\n"
           "    NAME \"Band\"\n"
           "    <ITEM\n"
           "      POSITION 0\n"
           "      LENGTH " + seconds + "\n"
           "      NAME \"Take\"\n"
           "      <SOURCE WAVE\n"
           "        FILE \"audio/band.wav\"\n"
           "      >\n"
           "    >\n"
           "  >\n"
           ">\n";
}

// Every file below `root` with its bytes, by relative path.
std::map<std::string, std::string> read_tree(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) tree[fs::relative(entry.path(), root).native()] = testing::read_file(entry.path());
    return tree;
}

std::vector<fs::path> hidden_workspaces(const fs::path& parent) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(parent))
        if (entry.path().filename().native().starts_with(".porterly-job-")) found.push_back(entry.path());
    return found;
}

struct JobRoad : ::testing::Test {
    TempDir dir;
    fs::path root = fs::canonical(dir.path());
    fs::path jobs_folder = root / "jobs";
    fs::path source = root / "source" / "song.rpp";
    Jobs jobs;

    void make_project(std::uint64_t frames) {
        fs::create_directories(jobs_folder);
        write_file(source, project_text(frames));
        write_file(source.parent_path() / "audio" / "band.wav", reaper::testing::wav_file(48'000, 2, frames));
    }

    std::string start(const Request& request) {
        auto id = start_conversion(jobs, jobs_folder, PORTERLY_EXECUTABLE, request);
        EXPECT_TRUE(id) << (id ? "" : id.error().advice.what + " " + id.error().detail.value_or(""));
        return id ? *id : std::string();
    }

    pid_t running_pid() {
        auto guard = lock_jobs(jobs);
        return guard->running ? guard->running->child.pid : -1;
    }

    // Follows the running job to its end; the end, or none when it never came.
    std::optional<FinishedJob> follow() {
        for (int attempt = 0; attempt < 60'000; ++attempt) {
            {
                auto guard = lock_jobs(jobs);
                refresh_running_job(guard);
                if (!guard->running) return guard->finished;
            }
            ::usleep(1'000);
        }
        return std::nullopt;
    }

    Reply run_to_end(const Request& request) {
        std::string id = start(request);
        auto end = follow();
        EXPECT_TRUE(end && std::holds_alternative<JobEnd::WithResult>(end->end.value)) << id;
        auto reply = read_job_result(jobs_folder / id);
        EXPECT_TRUE(reply) << id;
        return reply ? *reply : Reply{Reply::Failed{}};
    }

    std::string reviewed_revision() {
        Reply review = run_to_end(Request{Request::Inspect{.source = source, .from = "reaper", .to = "reaper"}});
        const auto* inventory = std::get_if<Reply::Inventory>(&review.value);
        EXPECT_TRUE(inventory) << write_reply_json(review).value_or("");
        return inventory ? inventory->revision : std::string();
    }

    Request convert_to(const fs::path& output, const std::string& revision) {
        return Request{Request::Convert{.from = "reaper", .to = "reaper", .source = source, .output = output,
                                        .revision = revision}};
    }

    core::Json check_job(const std::string& id) {
        auto run = testing::run_porterly_process({"--check-job", (jobs_folder / id).native()});
        EXPECT_EQ(run.status, 0) << run.err;
        auto state = core::parse_json(run.out);
        EXPECT_TRUE(state) << run.out;
        return state ? *state : core::Json();
    }
};

TEST_F(JobRoad, StartFollowCheckListAndClearAConversion) {
    make_project(48'000);
    std::string revision = reviewed_revision();
    fs::path output = root / "song copy";
    std::string id = start(convert_to(output, revision));
    auto end = follow();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->id, id);
    ASSERT_TRUE(std::holds_alternative<JobEnd::WithResult>(end->end.value));
    EXPECT_TRUE(fs::exists(output / "session.rpp"));

    core::Json state = check_job(id);
    EXPECT_EQ(state["phase"], "finished");
    EXPECT_EQ(state["id"], id);
    EXPECT_EQ(state["reply"]["kind"], "converted");
    EXPECT_EQ(state["reply"]["result"], (output / "session.rpp").native());

    auto recent = list_recent_jobs(jobs_folder).value();
    ASSERT_EQ(recent.size(), 2u);  // the review and the conversion, newest first
    EXPECT_EQ(recent[0].name, id);

    // The review goes; the conversion stays while the output its publication filled is there.
    auto guard = lock_jobs(jobs);
    EXPECT_EQ(clear_finished_jobs(guard, jobs_folder).value(), std::vector<std::string>{recent[1].name});
    EXPECT_TRUE(fs::exists(output / "session.rpp"));
    fs::remove_all(output);
    EXPECT_EQ(clear_finished_jobs(guard, jobs_folder).value(), std::vector<std::string>{id});
    EXPECT_TRUE(list_recent_jobs(jobs_folder).value().empty());
}

TEST_F(JobRoad, AKilledWorkerIsInterruptedAndBlocksNoLaterStart) {
    make_project(16'000'000);  // 64 MB of audio: the worker is caught at work
    std::string revision = reviewed_revision();
    std::string id = start(convert_to(root / "song copy", revision));
    pid_t pid = running_pid();
    ASSERT_GT(pid, 0);
    // A second start while it runs is refused.
    auto second = start_conversion(jobs, jobs_folder, PORTERLY_EXECUTABLE, convert_to(root / "other", revision));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().advice.what, "A conversion is already running.");

    // Killed once it is at work: it said it was ready, and has not ended on its own.
    bool ended = false;
    while (!ended && !fs::exists(jobs_folder / id / "ready")) {
        auto guard = lock_jobs(jobs);
        refresh_running_job(guard);
        ended = !guard->running;
    }
    ASSERT_FALSE(ended);
    ::kill(pid, SIGKILL);
    auto end = follow();
    ASSERT_TRUE(end);
    ASSERT_TRUE(std::holds_alternative<JobEnd::Interrupted>(end->end.value));
    EXPECT_EQ(check_job(id)["phase"], "interrupted");

    // Its lease went with it: the next start goes ahead.
    Reply review = run_to_end(Request{Request::Inspect{.source = source, .from = "reaper", .to = "reaper"}});
    EXPECT_TRUE(std::holds_alternative<Reply::Inventory>(review.value));
}

// The worker is killed at a moment chosen by how far its publication has come: when the pointer
// appears, at several shares of the audio copied into the hidden workspace, and after the copy.
TEST_F(JobRoad, AWorkerKilledDuringPublicationLeavesNothingOrTheWholeCopy) {
    constexpr std::uint64_t frames = 8'000'000;  // 32 MB of audio
    make_project(frames);
    std::string revision = reviewed_revision();
    fs::path reference = root / "reference";
    run_to_end(convert_to(reference, revision));
    auto whole_copy = read_tree(reference);
    ASSERT_FALSE(whole_copy.empty());
    const std::uint64_t audio_bytes = fs::file_size(source.parent_path() / "audio" / "band.wav");

    int caught_mid_publication = 0;
    const std::vector<double> shares{0.0, 0.1, 0.3, 0.5, 0.7, 0.9, 1.0, 1.01};
    for (std::size_t round = 0; round < shares.size(); ++round) {
        SCOPED_TRACE("kill at share " + std::to_string(shares[round]));
        fs::path output = root / ("copy " + std::to_string(round));
        std::string id = start(convert_to(output, revision));
        pid_t pid = running_pid();
        ASSERT_GT(pid, 0);
        fs::path pointer = jobs_folder / id / "publication.json";
        auto payload_bytes = [&]() -> std::uint64_t {
            std::uint64_t total = 0;
            std::error_code error;
            for (const fs::path& workspace : hidden_workspaces(root)) {
                for (auto it = fs::recursive_directory_iterator(workspace, error);
                     !error && it != fs::recursive_directory_iterator(); it.increment(error))
                    if (it->is_regular_file(error)) total += it->file_size(error);
            }
            return total;
        };
        // Wait for the moment, or for the worker to end on its own.
        bool ended = false;
        while (true) {
            auto guard = lock_jobs(jobs);
            refresh_running_job(guard);
            if (!guard->running) {
                ended = true;
                break;
            }
            if (fs::exists(pointer)) {
                if (shares[round] == 0.0) break;
                if (shares[round] > 1.0 ? fs::exists(output) : static_cast<double>(payload_bytes()) >= shares[round] * static_cast<double>(audio_bytes)) break;
            }
        }
        if (!ended) ::kill(pid, SIGKILL);
        auto end = follow();
        ASSERT_TRUE(end);

        // Nothing, or the whole verified copy: never a part.
        if (fs::exists(output)) {
            EXPECT_EQ(read_tree(output), whole_copy);
        }

        core::Json state = check_job(id);
        if (state["phase"] == "finished") continue;
        ASSERT_EQ(state["phase"], "interrupted");
        if (state["publication"].is_null()) {
            // Stopped while the commit's clean-up removed the working folder: the copy is in place
            // and whole, and nothing is left to recover from.
            EXPECT_TRUE(fs::exists(output)) << core::dump_json(state);
            continue;
        }
        ASSERT_TRUE(state["publication"].is_string()) << core::dump_json(state);
        ++caught_mid_publication;

        Reply recovered = run_to_end(Request{Request::RecoverSaved{id}});
        ASSERT_TRUE(std::holds_alternative<Reply::Recovered>(recovered.value)) << write_reply_json(recovered).value_or("");
        EXPECT_EQ(check_job(id)["phase"], "finished");
        EXPECT_TRUE(fs::exists(jobs_folder / id / "recovery.json"));
        EXPECT_FALSE(fs::exists(jobs_folder / id / "recovery.next"));
        EXPECT_TRUE(hidden_workspaces(root).empty());
        if (fs::exists(output)) {
            EXPECT_EQ(read_tree(output), whole_copy);
        }
    }
    EXPECT_GT(caught_mid_publication, 0);
}

}  // namespace
}  // namespace porterly::desktop
