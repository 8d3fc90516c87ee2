#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/text/json.h"
#include "desktop/worker/project_review.h"
#include "desktop/records/reply.h"
#include "desktop/records/request.h"
#include "support/temp_dir.h"
#include "worker_job.h"

namespace porterly {
namespace {

namespace fs = std::filesystem;
using desktop::Request;

void put_le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xffu));
}

// A 48 kHz stereo 16-bit WAV of `frames` frames of silence. The samples are left as a hole in
// the file, so a long recording costs no disk space.
void write_silent_wav(const fs::path& path, std::uint64_t frames) {
    const std::uint64_t data_size = frames * 4;
    std::string header = "RIFF";
    put_le(header, 36 + data_size, 4);
    header += "WAVEfmt ";
    put_le(header, 16, 4);
    put_le(header, 1, 2);           // integer PCM
    put_le(header, 2, 2);           // channels
    put_le(header, 48'000, 4);      // frames a second
    put_le(header, 48'000 * 4, 4);  // bytes a second
    put_le(header, 4, 2);           // bytes a frame
    put_le(header, 16, 2);          // bits a sample
    header += "data";
    put_le(header, data_size, 4);
    testing::write_file(path, header);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(header.size() + data_size)), 0);
}

// A REAPER project with one track playing the first second of "tone.wav" beside it.
void write_project(const fs::path& project, std::uint64_t frames) {
    fs::create_directories(project.parent_path());
    write_silent_wav(project.parent_path() / "tone.wav", frames);
    testing::write_file(project, "<REAPER_PROJECT 0.1 \"7.0\"\n"
                                 "  TEMPO 120 4 4\n"
                                 "  <TRACK\n"
                                 "    NAME Lead\n"
                                 "    <ITEM\n"
                                 "      POSITION 0\n"
                                 "      LENGTH 1\n"
                                 "      <SOURCE WAVE\n"
                                 "        FILE \"tone.wav\"\n"
                                 "      >\n"
                                 "    >\n"
                                 "  >\n"
                                 ">\n");
}

struct Conversion {
    testing::TempDir dir;
    fs::path job = dir / "jobs" / "1700000000000000001";
    fs::path source = dir / "project" / "song.rpp";
    fs::path output = dir / "copy";

    explicit Conversion(std::uint64_t frames, std::string to = "reaper") {
        write_project(source, frames);
        auto revision = desktop::review_revision(source);
        EXPECT_TRUE(revision) << revision.error().message;
        Request request{Request::Convert{.from = "reaper", .to = std::move(to), .source = source, .output = output,
                                         .revision = revision.value_or("")}};
        testing::write_job_request(job, request);
    }

    desktop::Reply reply() const { return testing::read_job_reply(job); }

    // Nothing of the conversion beside the output: no hidden workspace, no probe folder.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            std::string name = entry.path().filename();
            if (name != "jobs" && name != "project" && name != "copy") names.push_back(name);
        }
        return names;
    }
};

TEST(WorkerConversion, PublishesTheCopyWithItsReportAndProgress) {
    Conversion conversion(48'000);
    auto run = testing::run_worker(conversion.job);
    ASSERT_EQ(run.status, 0) << run.err;

    desktop::Reply reply = conversion.reply();
    auto* converted = std::get_if<desktop::Reply::Converted>(&reply.value);
    ASSERT_NE(converted, nullptr) << testing::read_file(conversion.job / "reply.json");
    EXPECT_TRUE(fs::is_regular_file(converted->result)) << converted->result;
    EXPECT_EQ(fs::canonical(converted->result.parent_path()), fs::canonical(conversion.output));
    EXPECT_TRUE(fs::exists(conversion.output / "porterly-lineage.json"));
    auto report = core::parse_json(converted->report);
    ASSERT_TRUE(report) << converted->report;
    EXPECT_EQ((*report)["loss_summary"]["safe"], "Your original is unchanged.");
    EXPECT_EQ((*report)["how_to_open"],
              "To open it, choose File, then Open project in REAPER, and pick the new project file.");

    EXPECT_EQ(testing::read_file(conversion.job / "progress.json"), R"({"stage":"done","done":0,"total":0})");
    EXPECT_FALSE(fs::exists(conversion.job / "progress.json.part"));
    EXPECT_EQ(testing::read_file(conversion.job / "ready"), "signal-handler-installed");
    EXPECT_FALSE(fs::exists(conversion.job / "failure-cause.txt"));
    EXPECT_EQ(conversion.leftovers(), std::vector<std::string>{});
}

// A set saved by Live 12, with tempo automation and locators, converted to REAPER by a worker.
TEST(WorkerConversion, ALiveSetConvertsToReaper) {
    testing::TempDir dir;
    const fs::path job = dir / "jobs" / "1700000000000000002";
    const fs::path source = testing::samples_dir() / "als" / "dawtool__L12-automation.als";
    fs::create_directories(job);
    Request request{Request::Convert{.from = "live", .to = "reaper", .source = source, .output = dir / "copy",
                                     .revision = desktop::review_revision(source).value()}};
    testing::write_file(job / "request.json", desktop::write_request_json(request).value());
    auto run = testing::run_worker(job);
    ASSERT_EQ(run.status, 0) << run.err;
    auto reply = desktop::parse_reply(testing::read_file(job / "reply.json"));
    ASSERT_TRUE(reply) << reply.error();
    auto* converted = std::get_if<desktop::Reply::Converted>(&reply->value);
    ASSERT_NE(converted, nullptr) << testing::read_file(job / "reply.json");
    EXPECT_EQ(converted->result.filename(), "session.rpp");
    EXPECT_NE(testing::read_file(converted->result).find("MARKER"), std::string::npos);
    auto report = core::parse_json(converted->report);
    ASSERT_TRUE(report) << converted->report;
    EXPECT_EQ((*report)["loss_summary"]["safe"], "Your original is unchanged.");
}

// The generated route into Live: the set and a copy of its audio are published.
TEST(WorkerConversion, ReaperToLivePublishesTheSetAndItsAudio) {
    Conversion conversion(48'000, "live");
    auto run = testing::run_worker(conversion.job);
    ASSERT_EQ(run.status, 0) << run.err;
    desktop::Reply reply = conversion.reply();
    auto* converted = std::get_if<desktop::Reply::Converted>(&reply.value);
    ASSERT_NE(converted, nullptr) << testing::read_file(conversion.job / "reply.json");
    EXPECT_EQ(converted->result.filename(), "session.als");
    EXPECT_EQ(testing::read_file(conversion.output / "Samples" / "Imported" / "0000-tone.wav"),
              testing::read_file(conversion.source.parent_path() / "tone.wav"));
    EXPECT_EQ(conversion.leftovers(), std::vector<std::string>{});
}

// The generated route into Pro Tools: the track's audio is rendered to a file to import, with
// instructions, and published like any other copy.
TEST(WorkerConversion, ReaperToProToolsPublishesRenderedAudio) {
    Conversion conversion(48'000, "pro_tools");
    auto run = testing::run_worker(conversion.job);
    ASSERT_EQ(run.status, 0) << run.err;
    desktop::Reply reply = conversion.reply();
    auto* converted = std::get_if<desktop::Reply::Converted>(&reply.value);
    ASSERT_NE(converted, nullptr) << testing::read_file(conversion.job / "reply.json");
    EXPECT_EQ(converted->result.filename(), "Read me first.txt");
    // One second of 48 kHz stereo as 32-bit float after the 58-byte header.
    EXPECT_EQ(fs::file_size(conversion.output / "Audio to import" / "01 Lead.wav"), 58u + 48'000u * 2 * 4);
    EXPECT_FALSE(fs::exists(conversion.output / "session.ptx"));
    EXPECT_EQ(conversion.leftovers(), std::vector<std::string>{});
}

TEST(WorkerConversion, SigtermStopsTheConversionAndPublishesNothing) {
    // Long enough to be still reading its audio when the signal arrives: about 1.5 hours of sound.
    Conversion conversion(256'000'000);
    testing::PorterlyProcess worker({"--worker", conversion.job.string()});
    // Wait until the conversion itself has begun (its first progress step), or the worker ended.
    while (!fs::exists(conversion.job / "progress.json") && worker.running())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(worker.running()) << worker.wait().err;
    ASSERT_EQ(::kill(worker.pid(), SIGTERM), 0);
    auto run = worker.wait();

    // The signal did not end the worker: it recorded the cancel and ended normally.
    ASSERT_EQ(run.status, 0) << run.err;
    desktop::Reply reply = conversion.reply();
    auto* failed = std::get_if<desktop::Reply::Failed>(&reply.value);
    ASSERT_NE(failed, nullptr) << testing::read_file(conversion.job / "reply.json");
    EXPECT_EQ(failed->issue.status, "CANCELLED");
    EXPECT_EQ(failed->issue.detail, "You stopped the conversion before anything was saved");
    EXPECT_FALSE(fs::exists(conversion.output));
    EXPECT_EQ(conversion.leftovers(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(conversion.job / "failure-cause.txt"));
}

}  // namespace
}  // namespace porterly
