// A Logic Pro to REAPER conversion run by `porterly --worker` on a bundle that uses 1 GiB of
// audio (a 512 MiB WAV on each of two tracks), measured side by side with `sha256sum`, `cp -r`
// and `sync` of the same media. Prints the ratio the conversion must meet: at most 1.5 x. The
// cases run in interleaved rounds from a settled page cache; the ratio uses the medians.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "desktop/records/request.h"
#include "desktop/worker/project_review.h"
#include "interleaved_rounds.h"
#include "wav_writer.h"
#include "logic/project_builder.h"

namespace {

namespace fs = std::filesystem;
using porterly::logic::ByteBuffer;
namespace builder = porterly::logic::testing;

// 536,870,912 / 6 rounds down to 89,478,485 frames of 6 bytes each.
constexpr std::uint32_t frames = (512u << 20) / 6;  // stereo 24-bit

// Holds the project, the job folders and the outputs; main removes it at the end.
fs::path work;
// Read once from the finished bundle and placed in every request.
std::string revision;
// Counts worker rounds so that each one uses its own job folder and output folder.
std::uint64_t round_number = 0;

void make_project() {
    std::string pattern = (fs::temp_directory_path() / "porterly-bench-XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    work = pattern;
    fs::create_directories(work / "Project/Audio Files");
    builder::LogicProjectBuilder project;
    project.add_track({.name = "Left", .instrument = false});
    project.add_track({.name = "Right", .instrument = false});
    // Groups 1 and 2 each get their own file, file chunk, region chunk and arrangement event, one
    // take per track.
    for (std::uint16_t group : {std::uint16_t{1}, std::uint16_t{2}}) {
        const std::string name = group == 1 ? "Take A.wav" : "Take B.wav";
        const std::uint64_t size = porterly::bench::write_wav(work / "Project/Audio Files" / name, frames, group);
        // The returned size is narrowed to 32 bits for the chunk; about 512 MiB fits.
        project.add_chunk("AuFl", builder::audio_file_body({.name = name, .bytes = static_cast<std::uint32_t>(size),
                                                            .frames = frames, .channels = 2}),
                          {.number = group});
        project.add_chunk("AuRg", builder::audio_region_body(name, 0, frames, group), {.number = group, .id = 1});
        project.add_arrangement_record(builder::audio_event_record(0, static_cast<std::uint8_t>(group), group, 1));
    }
    project.write(work / "Project/song.logicx");
    // Read after the bundle is written, so it describes the bundle the worker will convert.
    revision = porterly::desktop::review_revision(work / "Project/song.logicx").value();
}

std::string quoted(const fs::path& path) { return "'" + path.native() + "'"; }

void worker(benchmark::State& state) {
    porterly::bench::timed_round(state, "worker", [] {
        ++round_number;
        // Job folders are not removed per round; they stay under work until main clears it.
        const fs::path job = work / "jobs" / std::to_string(1700000000000000000ull + round_number);
        const fs::path output = work / ("copy " + std::to_string(round_number));
        fs::create_directories(job);
        porterly::desktop::Request request{porterly::desktop::Request::Convert{
            .from = "logic", .to = "reaper", .source = work / "Project/song.logicx", .output = output,
            .revision = revision}};
        std::FILE* out = std::fopen((job / "request.json").c_str(), "wb");
        const std::string text = porterly::desktop::write_request_json(request).value();
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
        // Quoting keeps the paths whole; all output goes to /dev/null, so only the exit status and
        // the written session report the result.
        const std::string command = std::string(quoted(PORTERLY_EXECUTABLE)) + " --worker " + quoted(job) + " > /dev/null 2>&1";
        // A round counts only when the worker exits with 0 and session.rpp exists in the output.
        const bool ran = std::system(command.c_str()) == 0 && fs::exists(output / "session.rpp");
        std::error_code ignored;
        // The output is removed inside the timed body, so its deletion counts in each worker
        // round, just as writing the request does.
        fs::remove_all(output, ignored);
        return ran;
    });
}

void shell_tools(benchmark::State& state) {
    porterly::bench::timed_round(state, "sha256sum+cp+sync", [] {
        const fs::path media = work / "Project/Audio Files";
        const fs::path copy = work / "tool copy";
        const std::string command = "sha256sum " + quoted(media / "Take A.wav") + " " + quoted(media / "Take B.wav") +
                                    " > /dev/null && cp -r " + quoted(media) + " " + quoted(copy) + " && sync";
        const bool ran = std::system(command.c_str()) == 0;
        std::error_code ignored;
        // Deleting the copy is timed too, matching the worker's cleanup.
        fs::remove_all(copy, ignored);
        return ran;
    });
}

}  // namespace

int main(int argc, char** argv) {
    make_project();
    constexpr int rounds = 3;
    for (int round = 1; round <= rounds; ++round) {
        std::string suffix = "/round:" + std::to_string(round);
        // Within each of the three rounds the shell tools run first, then the worker, each once
        // with manual time.
        benchmark::RegisterBenchmark(("sha256sum_cp_sync" + suffix).c_str(), shell_tools)->UseManualTime()->Iterations(1);
        benchmark::RegisterBenchmark(("worker" + suffix).c_str(), worker)->UseManualTime()->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // With three rounds each median is the second smallest time.
    double ratio = porterly::bench::median_seconds("worker") / porterly::bench::median_seconds("sha256sum+cp+sync");
    std::printf("logic to reaper worker / (sha256sum + cp -r + sync): %.2f x (must be at most 1.50)\n", ratio);
    std::error_code ignored;
    fs::remove_all(work, ignored);
    // Exit status 0 only when the worker's median stays within 1.5 x the tools' median.
    return ratio <= 1.5 ? 0 : 1;
}
